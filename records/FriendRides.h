// Friends' rides the player opened (RideFile.h), kept per song and level in a "Friends" folder
// beside Settings.ini, each a ride file of its own: "song-<n>[-relaxed|-intense]-<k>.sonorail-ride", k
// counting up from 1 for each song and level, so the oldest stored has the lowest.
// One of them at a time is the rival that the song's next rides at that level race, the one last
// opened or chosen, named in "song-<n>[-relaxed|-intense].rival" beside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/RideLevel.h"
#include "game/RideRival.h"
#include "records/RideFile.h"
#include "records/ScoreBook.h"
#include "records/SettingsFile.h"

constexpr size_t kFriendRidesKept = 10;

// "<folder of settingsFile>/Friends".
std::string friendRidesFolderBeside(const std::string& settingsFile);

struct TFriendRide {
    std::string file;  // its name in the folder (no folder)
    TSentRide ride;
    bool rival = false;
};

// Stores a friend's ride of song songId (the ride's own level) and makes it the rival there. The
// same ride opened again (the same name, score, time and recording) is not stored twice, only
// made the rival; an eleventh drops the oldest stored. False, with why for the player, when it
// could not be stored; nothing stored before changes then.
bool storeFriendRide(const CSettingsFile& settings, const std::string& songId, const TSentRide& ride,
                     std::string* why = nullptr);
// The friends' rides of a song at a level, best score first; files that do not read are left
// out (with a line on standard error) and left alone.
std::vector<TFriendRide> friendRides(const CSettingsFile& settings, const std::string& songId, TRideLevel level);
// Makes one of them (by its file name) the rival, or none with an empty name. False when it
// could not be stored or there is no such ride.
bool chooseRival(const CSettingsFile& settings, const std::string& songId, TRideLevel level, const std::string& file);
// The rival of a song at a level, when one is chosen and reads.
std::optional<TFriendRide> rivalRide(const CSettingsFile& settings, const std::string& songId, TRideLevel level);

// A finder for rideRivalFinder(): the song as the book finds it (by the fingerprint), then its
// rival at the book's level; null when there is none.
TRivalFinder rivalFinderOf(const CScoreBook& book, const CSettingsFile& settings);

// Removes the friends' rides and rivals of song record songNumber at every level: a song record
// made anew takes a number whose old files (from a Songs.ini since lost) were another song's.
// A file that could not be removed is a line on standard error.
void forgetFriendRides(const CSettingsFile& settings, uint32_t songNumber);
