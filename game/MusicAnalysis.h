// The music analysis of the ride's init: opening a music file and reading a decode channel to
// its end into spectrum snapshots. Apart from init so that the wall-density benchmark analyses
// songs exactly as a ride does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/Game.h"

// A sample stream first, then a tracker module, both from the same path; 0 if neither opens.
AudioHandle openMusic(const std::string& path, uint32_t streamFlags, uint32_t moduleFlags);

// Reads the decode channel until it runs dry, appending a snapshot to trekData each time the
// position has moved on by at least chunkBytes since the previous one, and (when asked) the
// position it was taken at to positions.
void analyseMusic(std::vector<TTrekData>& trekData, AudioHandle decodeChannel, uint64_t chunkBytes,
                  std::vector<uint64_t>* positions = nullptr);
