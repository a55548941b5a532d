// Small helpers shared by the audio test files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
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

// The ride's analysis loop: a level reading each pass, a spectrum whenever the position has
// moved on by at least 33 ms since the previous snapshot, handed to snapshot until the channel
// runs dry or a fetch fails. Returns the number of snapshots.
inline size_t forEachSnapshot(AudioHandle channel, const std::function<void(const TSpectrum&)>& snapshot) {
    const uint64_t chunk = audioSecondsToBytes(channel, 0.033);
    uint64_t last = 0;
    size_t count = 0;
    TSpectrum bins{};
    while (audioIsActive(channel)) {
        audioLevel(channel);
        const uint64_t position = audioPositionBytes(channel, kAudioPositionBytes);
        if (position - last < chunk) continue;
        last = position;
        if (audioFetchFft(channel, bins.data(), kAudioFft2048) < 0) break;
        snapshot(bins);
        ++count;
    }
    return count;
}
