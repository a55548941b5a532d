// A song's history of rides as Songs.ini keeps it: one value per song in the "Rides" section, the
// rides oldest first, separated by ';', each "time,score,stars,walls,combo,end":
//
//   [Rides]
//   1=1765688400,350,12,3,5,over;1765688700,-100,2,4,1,quit;1765689000,1210,30,1,9,signal
//
// time: when the ride ended, whole seconds since 1970 (UTC), 0 to 253402300799 (the last second
// of the year 9999); score: -2147483648 to 2147483647; stars caught, walls hit and the longest
// combo: 0 to 4294967295; end: "over" (the song ended), "quit" (ended on the pause screen) or
// "signal" (a shutdown, a logout, Ctrl+C). Numbers are plain decimal digits (a '-' only before a
// score); anything else makes that ride one that does not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/RideStats.h"

// How many rides of a song its history keeps (the newest).
constexpr size_t kRidesKept = 50;

// One ride in a song's history.
struct TRideEntry {
    int64_t time = 0;  // when it ended, seconds since 1970 (UTC)
    int32_t score = 0;
    TRideStats stats;
    bool operator==(const TRideEntry& other) const {
        return time == other.time && score == other.score && stats.starsCaught == other.stats.starsCaught &&
               stats.wallsHit == other.stats.wallsHit && stats.longestCombo == other.stats.longestCombo &&
               stats.finish == other.stats.finish;
    }
};

// The latest time a ride may carry: 9999-12-31 23:59:59 UTC.
constexpr int64_t kLatestRideTime = 253402300799;

// One piece of a history value: its text as stored and, when it reads, the ride.
struct TRideRecord {
    std::string text;
    std::optional<TRideEntry> ride;
    const char* why = "";  // why it does not read
};

// A history value split into its rides, oldest first. Empty pieces (";;", a value ending in ';')
// hold nothing and are left out; every other piece is there, read or not.
std::vector<TRideRecord> rideHistoryOf(const std::string& value);
// One ride as the history writes it.
std::string rideText(const TRideEntry& ride);
// The value after a ride is added to `stored` (nothing when the song has no history yet): every
// piece kept as it was, readable or not, then the new ride, and the oldest pieces beyond `kept`
// left out.
std::string rideHistoryAppended(const std::optional<std::string>& stored, const TRideEntry& ride,
                                size_t kept = kRidesKept);

// The best rides first: indices into `rides`, highest score first, a tie going to the ride
// earlier in the history (it reached the score first); at most `count`.
std::vector<size_t> topRides(const std::vector<TRideEntry>& rides, size_t count);
