// Where the player's own files live: Settings.ini and the engine's log.
#pragma once

#include <string>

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
