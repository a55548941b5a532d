// State that outlives a ride: zero when the program starts, never reset, so a second ride in
// the same run starts with what the first left here (its loudness, its last play position,
// the glider's last 25 tunnel centres).
#pragma once

#include <cstdint>

constexpr int kHistoryLength = 25;

struct TRideHistory {
    float loudnessHistory[kHistoryLength] = {};  // loudness of the last 25 simulated ticks
    uint32_t loudnessHistoryCursor = 0;          // slot written next
    uint64_t lastPlayPosition = 0;               // play position read in the previous simulated tick
    float centreHistoryX[kHistoryLength] = {};   // tunnel centre at the glider, last 25 frames
    float centreHistoryY[kHistoryLength] = {};
    uint32_t centreHistoryCursor = 0;
};

TRideHistory& rideHistory();
