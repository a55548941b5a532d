// Placeholder: the format's reader and writer come next.
#include "launcher/GhostFile.h"

#include <filesystem>

// The "Ghosts" folder sits beside the settings file: "/p/Settings.ini" gives "/p/Ghosts". A bare
// file name has an empty parent, so the result is just the relative "Ghosts".
std::string ghostFolderBeside(const std::string& settingsFile) {
    return (std::filesystem::path(settingsFile).parent_path() / "Ghosts").string();
}

// One file per song number, written in plain decimal with no padding: folder "/p/Ghosts" and song
// 7 give "/p/Ghosts/song-7.ghost".
std::string ghostFileIn(const std::string& folder, uint32_t songNumber) {
    return (std::filesystem::path(folder) / ("song-" + std::to_string(songNumber) + ".ghost")).string();
}

std::string encodeGhost(uint32_t, const TRideRecording&) { return {}; }
std::optional<TRideRecording> decodeGhost(const std::string&, uint32_t, std::string*) { return std::nullopt; }
std::optional<TRideRecording> readGhostFile(const std::string&, uint32_t) { return std::nullopt; }
bool writeGhostFile(const std::string&, uint32_t, const TRideRecording&) { return false; }
