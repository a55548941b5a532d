// Small helpers shared by the audio test files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "external/Audio.h"

using TSpectrum = std::array<float, 1024>;

// Every test starts and ends with the library shut down, whatever it left behind.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override { audioShutdown(); }
    void TearDown() override { audioShutdown(); }
};

inline int peakBin(const TSpectrum& bins) {
    return static_cast<int>(std::max_element(bins.begin(), bins.end()) - bins.begin());
}

inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

inline uint16_t leftPeak(uint32_t level) { return static_cast<uint16_t>(level & 0xFFFF); }
inline uint16_t rightPeak(uint32_t level) { return static_cast<uint16_t>(level >> 16); }
