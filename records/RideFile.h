// A ride sent to a friend: one file ("<song title> - <score>.sonorail-ride") that holds the
// ride's recording as a ghost file holds it, what tells its song from others (the fingerprint
// and the length, as Songs.ini keeps them), the level, the score, when it was ridden and the
// rider's name. Whoever opens it races it on their own copy of the song, in any format.
//
// The layout: a header of text lines, "key=value\n", then the recording's bytes:
//
//   Sonorail ride\n
//   version=1\n
//   name=<rider>\n
//   level=<Relaxed|Standard|Intense>\n
//   score=<final score>\n
//   ended=<seconds since 1970, UTC>\n
//   length=<the song's seconds, three decimals>\n
//   print=<the fingerprint's text>\n
//   recording=<bytes that follow>\n
//   \n
//   <the recording: a ghost file's bytes for song number 0>
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "game/RideLevel.h"
#include "game/RideRecording.h"

constexpr uint32_t kRideFileVersion = 1;
inline constexpr const char* kRideFileExtension = ".sonorail-ride";
// The MIME type the desktop knows ride files by.
inline constexpr const char* kRideFileMimeType = "application/x-sonorail-ride";
// A rider's name: 1 to this many bytes of UTF-8, no control characters, not all blanks.
constexpr size_t kRiderNameMaxBytes = 64;
// No ride file is bigger (a ride as long as the analysis cap takes under 1 MB); a bigger file is
// refused before it is read.
constexpr uint64_t kRideFileMaxBytes = 8u << 20;

struct TSentRide {
    std::string riderName;
    TRideLevel level = TRideLevel::Standard;
    int32_t score = 0;         // the ride's final score: the recording's own
    int64_t endedAt = 0;       // 0 to kLatestRideTime
    std::string songPrint;     // the song's fingerprint as text (records/SongIdentity.h reads it)
    double songSeconds = 0.0;  // the song's length
    TRideRecording recording;  // not empty
    bool operator==(const TSentRide&) const = default;
};

// Whether a name can be a rider's name (above).
bool validRiderName(const std::string& name);

// The file's bytes.
std::string encodeRideFile(const TSentRide& ride);
// The ride those bytes hold; nothing when they are not a whole, consistent ride file of a
// version we read, and then why says what is wrong in a sentence fit for the player (no file
// name, no full stop): "it was made by a newer Sonorail", "its recording does not match its
// score"...
std::optional<TSentRide> decodeRideFile(const std::string& bytes, std::string* why = nullptr);

// Reads one (refusing a file over kRideFileMaxBytes unread); why as above, or the system's
// error.
std::optional<TSentRide> readRideFile(const std::string& path, std::string* why = nullptr);
// Writes one whole or not at all. False (errno tells why) when it could not.
bool writeRideFile(const std::string& path, const TSentRide& ride);

// The file name a ride is offered under: "<song title> - <score>.sonorail-ride", the title with
// '/' and control characters made '_' and cut (at a whole UTF-8 character) to keep the name
// within 200 bytes; "Ride - <score>.sonorail-ride" for an empty title.
std::string rideFileNameFor(const std::string& songTitle, int32_t score);
