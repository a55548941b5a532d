// Where the player's own files live: Settings.ini and the engine's log.
#pragma once

#include <array>
#include <string>

// The names of the player's stores, in the folder platformPlayerFolder() gives. Each store of
// ours is named here and nowhere else, so that kPlayerStores lists them all.
inline constexpr const char* kSettingsFileName = "Settings.ini";
inline constexpr const char* kSongsFileName = "Songs.ini";  // the score book and the songs' histories
inline constexpr const char* kGhostFolderName = "Ghosts";   // the best rides' recordings
inline constexpr const char* kTopRidesFolderName = "Rides";  // each song's top rides' recordings
inline constexpr const char* kFriendRidesFolderName = "Friends";  // friends' rides the player opened
inline constexpr const char* kLogFileName = "sonorail.log";
// Every store above: what a copy of the game's folder must lose to be a new player's copy.
inline constexpr std::array<const char*, 6> kPlayerStores = {kSettingsFileName, kSongsFileName, kGhostFolderName,
                                                            kTopRidesFolderName, kFriendRidesFolderName, kLogFileName};

// The file an install leaves beside the program. Its presence, not its contents, is what counts.
inline constexpr const char* kInstalledMarker = "installed.txt";

// True when the player's files belong beside the program: a copy run where it was built or
// unpacked, in a folder the player can write to. An installed copy (it carries kInstalledMarker)
// and a folder the player can't write to keep them in platformConfigFolder() instead, the way
// Linux programs do. programFolder ends in '/' (empty means the current folder).
bool platformFilesBesideProgram(const std::string& programFolder);

// $XDG_CONFIG_HOME/sonorail/, or ~/.config/sonorail/ when that is unset or not an absolute path;
// ends in '/'. Empty when there is no home folder either. Not created here.
std::string platformConfigFolder();

// programFolder or platformConfigFolder(), whichever holds the player's files.
std::string platformPlayerFolder(const std::string& programFolder);
