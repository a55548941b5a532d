// The recordings of each song's best rides, so that any of them can be sent (RideFile.h): the
// top kTopRidesRecorded of its history at each level, one file each in a "Rides" folder beside
// Settings.ini, in the ghost files' format. A ride that falls out of the top takes its file
// with it, so the folder stays bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "game/RideLevel.h"
#include "game/RideRecording.h"
#include "records/RideHistory.h"
#include "records/ScoreBook.h"
#include "records/SettingsFile.h"

constexpr size_t kTopRidesRecorded = 10;

// "<folder of settingsFile>/Rides".
std::string topRidesFolderBeside(const std::string& settingsFile);
// The file of one ride of song record songNumber at a level in that folder:
// "song-<n>-<ended>-<score>.ghost" at Standard, "song-<n>-relaxed-<ended>-<score>.ghost" and
// "song-<n>-intense-<ended>-<score>.ghost" at the others (a negative score keeps its '-').
std::string topRideFileIn(const std::string& folder, uint32_t songNumber, TRideLevel level, const TRideEntry& ride);

// After keepRide has added the ride to the song's history at the book's level: stores the
// ride's recording when the ride is among the song's top kTopRidesRecorded there (topRides over
// the history as the book reads it: a tie goes to the earlier ride, and a ride older than the
// kRidesKept the history keeps is out), and removes the files of that song and level that no
// longer are. A history without the ride (it could not be stored or read) leaves every file as
// it is. A song recorded just now (TRideStored::newSong) first loses whatever files of its number
// are there, at every level. Only names exactly as topRideFileIn writes them are ever removed.
// Extra records: a failure is a line on standard error.
void keepTopRide(const CScoreBook& book, const CSettingsFile& settings, const TRideStored& stored,
                 const TRideEntry& ride, const TRideRecording& recording);

// Removes every file of song record songNumber in Rides/, at every level: for a number just given
// to a song (a record made without a ride, too), whose files there are another song's.
void forgetTopRides(const CSettingsFile& settings, uint32_t songNumber);

// The recording of one ride of a song's history at a level: its file in Rides/, or, for a ride
// that scored the song's ghost's score (a best ride set before the top rides were kept), the
// ghost. Nothing when neither is there or readable.
std::optional<TRideRecording> topRideRecording(const CSettingsFile& settings, const std::string& songId,
                                               TRideLevel level, const TRideEntry& ride);
