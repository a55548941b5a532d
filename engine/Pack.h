// Reading one entry of the game's resource pack, a zip file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// No resource is larger than this; a bigger declared size is refused before anything is read.
constexpr uint64_t kMaxEntryBytes = 64u << 20;

// Reads entry of the zip at pack (relative paths from the current directory) into data; on
// failure says why in error and returns false.
bool readPackEntry(const std::string& pack, const std::string& entry, std::vector<uint8_t>& data,
                   std::string& error);
