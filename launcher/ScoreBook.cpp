/*
 * Answers best-score questions for music paths through the settings file's score lookup, and
 * records each new ride's score through its score store.
 */
#include "launcher/ScoreBook.h"

#include <algorithm>

// For now only the "Score" section; the song records come next.
CScoreBook::CScoreBook(const CSettingsFile& settingsFile) : settings(settingsFile) {}

int32_t CScoreBook::bestScore(const std::string& musicPath) const { return settings.scoreLookup(musicPath); }

// One lookup per path, with the results in the paths' order.
std::vector<int32_t> CScoreBook::bestScores(const std::vector<std::string>& musicPaths) const {
    std::vector<int32_t> scores;
    scores.reserve(musicPaths.size());
    for (const std::string& path : musicPaths) scores.push_back(bestScore(path));
    return scores;
}

// The best is worked from the value read before storing. For example, a stored 1200 and a ride of
// 900 give 1200, and with nothing stored the ride's own score is the best. The return only tells
// whether the store succeeded.
bool CScoreBook::storeRide(const std::string& musicPath, int32_t score, const TMusicIdentity&, int32_t* best) const {
    const int32_t stored = settings.scoreLookup(musicPath);
    const bool saved = settings.scoreStore(musicPath, score);
    if (best != nullptr) *best = stored == kNeverRidden ? score : std::max(stored, score);
    return saved;
}

std::string CScoreBook::songsPath() const { return ""; }
