// A stand-in for the audio library: records every call and answers as the test scripts it.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "external/Audio.h"

struct AudioScript {
    std::vector<std::string> calls;  // one line per call, in order
    uint32_t initDeviceResult = 1;
    std::function<AudioHandle(const std::string& path, uint32_t flags)> openFileStream = [](auto&, auto) { return 0u; };
    std::function<AudioHandle(const std::string& path, uint32_t flags)> loadModule = [](auto&, auto) { return 0u; };
    std::function<uint64_t(AudioHandle, double)> secondsToBytes = [](AudioHandle, double) { return uint64_t{0}; };
    std::function<uint32_t(AudioHandle)> isActive = [](AudioHandle) { return 0u; };
    std::function<uint32_t(AudioHandle)> level = [](AudioHandle) { return 0u; };
    std::function<uint64_t(AudioHandle)> position = [](AudioHandle) { return uint64_t{0}; };
    std::function<int32_t(AudioHandle, float* buffer)> fetchFft = [](AudioHandle, float*) { return -1; };
    std::function<int32_t(AudioHandle, uint64_t position, float* buffer)> fetchFftAt = [](AudioHandle, uint64_t, float*) {
        return -1;
    };
    // Ours; not recorded as calls, so the call logs read as before.
    std::function<float(AudioHandle)> loudness = [](AudioHandle) { return std::numeric_limits<float>::quiet_NaN(); };
    std::function<uint64_t(AudioHandle)> lengthBytes = [](AudioHandle) { return uint64_t{0}; };
    // The fingerprint text a handle gives; empty (the operation's 0) by default.
    std::function<std::string(AudioHandle)> fingerprint = [](AudioHandle) { return std::string(); };
    // What audioLastError gives, whatever was opened; empty (its 0) by default.
    std::string lastError;
    bool recordQueries = true;  // isActive, level, position and FFT calls; off for long decode loops
    // Sees every recorded line as it is made, e.g. to merge it into another log in call order.
    std::function<void(const std::string& line)> onCall;

    void reset() { *this = AudioScript{}; }
    std::vector<std::string> starting(const std::string& prefix) const;
};

AudioScript& audioScript();
