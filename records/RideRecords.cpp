#include "records/RideRecords.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "records/FriendRides.h"
#include "records/GhostFile.h"
#include "records/TopRides.h"

std::optional<uint32_t> songNumberOf(const std::string& songId) {
    if (songId.empty() || songId.size() > 10 || songId[0] == '0') return std::nullopt;
    uint64_t number = 0;
    for (char c : songId) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(number);
}

TGhostFinder ghostFinderOf(const CScoreBook& book, const CSettingsFile& settings) {
    return [&book, &settings](const std::string& musicPath,
                              const TMusicIdentity& identity) -> std::shared_ptr<const TRideRecording> {
        const std::optional<uint32_t> number = songNumberOf(book.songIdOf(musicPath, identity));
        if (!number) return nullptr;
        std::optional<TRideRecording> ghost =
            readGhostFile(ghostFileIn(ghostFolderBeside(settings.readPath()), *number, book.level()), *number);
        if (!ghost || ghost->empty()) return nullptr;
        return std::make_shared<const TRideRecording>(std::move(*ghost));
    };
}

namespace {

// The ghost half of keepRide: the ride's recording becomes the song's ghost at the book's level
// when it beats the one there.
void keepGhost(const CScoreBook& book, const CSettingsFile& settings, const TRideStored& stored, uint32_t number,
               int32_t score, const TRideRecording& recording) {
    // The ghost is the best ride on record: a ride replaces it only by beating it, so an equal
    // ride keeps the one the player already races against. A song recorded just now has none:
    // a ghost of its number left from a Songs.ini since lost is another song's, and goes, at
    // every level (the other levels' would be raced the first time the song is ridden there).
    const std::string folder = ghostFolderBeside(settings.writePath());
    if (!stored.newSong) {
        const std::string readFrom = ghostFileIn(ghostFolderBeside(settings.readPath()), number, book.level());
        const std::optional<TRideRecording> ghost = readGhostFile(readFrom, number);
        if (ghost && score <= ghost->finalScore()) return;
    } else {
        for (TRideLevel level : kRideLevels) {
            if (level == book.level()) continue;
            const std::string stale = ghostFileIn(folder, number, level);
            std::error_code error;
            std::filesystem::remove(stale, error);  // none there is no error
            if (error)
                std::fprintf(stderr, "Sonorail: %s: could not remove another song's ghost (%s)\n", stale.c_str(),
                             error.message().c_str());
        }
    }
    const std::string writeTo = ghostFileIn(folder, number, book.level());
    if (!writeGhostFile(writeTo, number, recording))
        std::fprintf(stderr, "Sonorail: %s: could not store the ghost of this ride (%s)\n", writeTo.c_str(),
                     std::strerror(errno));
}

}  // namespace

void keepRide(const CScoreBook& book, const CSettingsFile& settings, const TRideStored& stored, int32_t score,
              const TRideRecording& recording, const TRideStats& stats, int64_t endedAt) {
    if (stored.songId.empty()) return;
    const TRideEntry ride{endedAt, score, stats};
    if (!book.appendRide(stored.songId, ride))
        std::fprintf(stderr, "Sonorail: %s: could not add the ride to the song's history (%s)\n",
                     book.songsPath().c_str(), std::strerror(errno));

    const std::optional<uint32_t> number = songNumberOf(stored.songId);
    if (!number) return;
    // Friends' rides of a number this ride's song just took are another song's.
    if (stored.newSong) forgetFriendRides(settings, *number);
    if (!recording.empty()) keepGhost(book, settings, stored, *number, score, recording);
    // And its recording among the song's top rides (TopRides.h), which the player can send.
    keepTopRide(book, settings, stored, ride, recording);
}

std::string recordSongOfFriendsRide(const CScoreBook& book, const CSettingsFile& settings, const std::string& musicPath,
                                    const TMusicIdentity& identity) {
    const std::string known = book.songIdOf(musicPath, identity);
    if (!known.empty()) return known;
    const std::string songId = book.recordSong(musicPath, identity);
    const std::optional<uint32_t> number = songNumberOf(songId);
    if (!number) return songId;
    const int saved = errno;
    const std::string ghosts = ghostFolderBeside(settings.writePath());
    for (TRideLevel level : kRideLevels) {
        const std::string stale = ghostFileIn(ghosts, *number, level);
        std::error_code error;
        std::filesystem::remove(stale, error);
        if (error)
            std::fprintf(stderr, "Sonorail: %s: could not remove another song's ghost (%s)\n", stale.c_str(),
                         error.message().c_str());
    }
    forgetTopRides(settings, *number);
    forgetFriendRides(settings, *number);
    errno = saved;
    return songId;
}

std::string newBestLine(const TRideStored& stored, int32_t score) {
    if (!stored.hadBest || score <= stored.previousBest) return {};
    const int64_t lead = static_cast<int64_t>(score) - stored.previousBest;
    const std::string digits = std::to_string(lead);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return "New best: +" + grouped + " over your last best";
}
