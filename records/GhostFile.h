// The ghost of a song's best ride on disk: one file per song record of Songs.ini, in a "Ghosts"
// folder beside Settings.ini and Songs.ini, replaced (never added to) when a ride beats it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/RideLevel.h"
#include "game/RideRecording.h"

constexpr uint32_t kGhostFormatVersion = 1;

// "<folder of settingsFile>/Ghosts".
std::string ghostFolderBeside(const std::string& settingsFile);
// The file of song record songNumber's ghost at a level in that folder: "song-<n>.ghost" at
// Standard, "song-<n>-relaxed.ghost" and "song-<n>-intense.ghost" at the others.
std::string ghostFileIn(const std::string& folder, uint32_t songNumber, TRideLevel level = TRideLevel::Standard);

// The file's bytes for a ride of song songNumber.
std::string encodeGhost(uint32_t songNumber, const TRideRecording& ride);
// The ride those bytes hold, when they are a whole ghost of ours of that song in a version we
// read; otherwise nothing, and why says what is wrong with them.
std::optional<TRideRecording> decodeGhost(const std::string& bytes, uint32_t songNumber, std::string* why = nullptr);

// Reads a ghost. A missing file is nothing, quietly; a broken, foreign, truncated or newer one is
// nothing with one line on standard error.
std::optional<TRideRecording> readGhostFile(const std::string& path, uint32_t songNumber);
// Writes a ghost whole or not at all (a temporary file renamed over the old one), making the
// folder when it is missing. False (errno tells why) when it could not be stored; the old
// ghost is then left as it was.
bool writeGhostFile(const std::string& path, uint32_t songNumber, const TRideRecording& ride);
