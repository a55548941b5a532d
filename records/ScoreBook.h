// The best scores as the launcher shows and keeps them: by the file's path in Settings.ini's
// "Score" section, as always, and by the music itself in a file of song records beside it, so
// that a score follows its song through a rename, a move or a new encoding. Each ride level has
// its own bests and history; the songs themselves (what tells them apart) are shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/MusicIdentity.h"
#include "records/RideHistory.h"
#include "records/SettingsFile.h"

// No score: a ride moves its score by 50s and 100s, so no ride ever ends on -1. A song record's
// best field holds it when the song has only been ridden at another level.
constexpr int32_t kNeverRidden = -1;

// What storeRide found out beside the best score.
struct TRideStored {
    std::string songId;               // the song record the ride went to; empty when none
    int32_t previousBest = kNeverRidden;  // the best this file or its song had before the ride
    bool hadBest = false;             // whether there was one (a best may be below -1)
    bool newSong = false;             // the ride made the song's record: nothing else of its number is its
};

class CScoreBook {
public:
    // The book of one ride level: its bests, its histories. Standard's are the stores as they
    // always were.
    explicit CScoreBook(const CSettingsFile& settings, TRideLevel level = TRideLevel::Standard);

    TRideLevel level() const { return rideLevel; }
    // The launcher's book follows the level chosen.
    void setLevel(TRideLevel level) { rideLevel = level; }

    // The best score of a music file: its "Score" entry, or else that of the song whose file it
    // is by a cheap key (size and a hash of a few KB of a file ridden before, so a renamed or
    // moved file is found without decoding it); kNeverRidden when neither knows it.
    int32_t bestScore(const std::string& musicPath) const;
    // bestScore of each path, reading the stored files once (for a folder's file list).
    std::vector<int32_t> bestScores(const std::vector<std::string>& musicPaths) const;

    // After a ride that ran: stores the "Score" entry of musicPath (the best of this ride's
    // score and the best its song has under any path), then the song's record (found by the
    // fingerprint, or new) and the file's cheap key. best gets what the label should show.
    // False when the "Score" entry could not be stored (errno tells why); the song records are
    // extra, and a failure there is logged, not reported.
    bool storeRide(const std::string& musicPath, int32_t score, const TMusicIdentity& identity,
                   int32_t* best = nullptr, TRideStored* stored = nullptr) const;

    // The song record a ride of musicPath with this identity belongs to, found as storeRide
    // finds it (by the fingerprint when known, else this very file's record); empty when none.
    std::string songIdOf(const std::string& musicPath, const TMusicIdentity& identity) const;
    // The song record a file belongs to without decoding it (its path's record or its cheap
    // key, as bestScore finds it); empty when none.
    std::string songIdOfFile(const std::string& musicPath) const;

    // The song record whose music this is, by the fingerprint and length alone (any file, any
    // format); empty when none is, or the identity is not known.
    std::string songIdOfMusic(const TMusicIdentity& identity) const;
    // The song record of a music file never ridden, found as songIdOf finds it or else made,
    // with no score at any level (for a friend's ride of a song the player has not ridden yet).
    // Empty when it could not be stored (errno tells why).
    std::string recordSong(const std::string& musicPath, const TMusicIdentity& identity) const;
    // The music path a song was last ridden (or recorded) from; empty when none is known.
    std::string songPath(const std::string& songId) const;

    // Adds a ride to the song's history ("Rides" in Songs.ini, RideHistory.h), which keeps the
    // newest kRidesKept, in one locked write, so a ride stored by another launcher meanwhile
    // stays. False when it could not be stored (errno tells why).
    bool appendRide(const std::string& songId, const TRideEntry& ride) const;
    // The song's history, oldest first; rides that don't read are skipped with one line each
    // on standard error (once per run) and left as they are.
    std::vector<TRideEntry> rides(const std::string& songId) const;
    // What the song record holds of its music (the fingerprint's text and the length), as a ride
    // sent to a friend carries it; false when there is no such record.
    bool songIdentity(const std::string& songId, TMusicIdentity* identity) const;

    // Where the song records live (for messages and tests): Songs.ini beside Settings.ini.
    std::string songsPath() const;

    // What tells a file from others without decoding it: its size and a hash of a few KB of it.
    // Nothing when the file can't be read.
    struct TCheapKey {
        uint64_t size = 0;
        uint64_t hash = 0;
        bool operator==(const TCheapKey&) const = default;
    };
    static std::optional<TCheapKey> cheapKeyOf(const std::string& path);
    // The hash alone, for a file of a size already known.
    static std::optional<uint64_t> cheapHashOf(const std::string& path, uint64_t size);

private:
    std::string songsWritePath() const;

    const CSettingsFile& settings;
    TRideLevel rideLevel;
};
