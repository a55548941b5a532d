// A song as the scripted audio library serves it to a ride: opened as a stream, as a module or
// not at all; a decode channel that moves on by a fixed number of bytes for every level reading
// and every FFT fetch, up to its end; and a playing channel whose activity, position and
// spectrum the test sets tick by tick. install() points the audio fake at the song, which must
// outlive the ride.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "tests/fakes/ScriptedAudio.h"

struct ScriptedSong {
    enum class Opens { AsStream, AsModule, Never };
    static constexpr AudioHandle kPlayStream = 1;
    static constexpr AudioHandle kDecodeStream = 2;
    static constexpr AudioHandle kPlayModule = 3;
    static constexpr AudioHandle kDecodeModule = 4;

    Opens opens = Opens::AsStream;

    // Decode side.
    uint64_t chunkBytes = 100;     // what audioSecondsToBytes answers for the decode channel's 0.033 s
    uint64_t capBytes = 0;         // what it answers for any other span (the analysis cap); 0: no cap
    uint64_t lengthBytes = 0;      // what audioLengthBytes answers for the decode channel; 0: unknown
    float loudness = std::numeric_limits<float>::quiet_NaN();  // audioLoudness of the decode channel
    uint64_t decodeLength = 0;     // bytes the decode channel holds; 0: no snapshots at all
    uint64_t bytesPerLevel = 40;
    uint64_t bytesPerFft = 40;
    std::function<uint32_t(uint32_t reading)> levelOfReading = [](uint32_t reading) { return 1000 + reading; };
    std::function<float(uint32_t fetch, int bin)> decodeSpectrum = [](uint32_t fetch, int) {
        return 0.01f * static_cast<float>(fetch + 1);
    };
    std::vector<double> secondsAsked;  // what the game passed to audioSecondsToBytes, in order
    uint64_t decodePosition = 0;
    uint32_t levelReadings = 0;
    uint32_t fftFetches = 0;

    // Playing side.
    bool playing = true;           // audioIsActive on the playing channel
    uint64_t playPosition = 0;     // audioPositionBytes on the playing channel
    // What the ride's ticks read as the live spectrum: an FFT fetch on the playing channel, or
    // one at a place from the decode channel the ride opens for its ticks after the analysis.
    std::array<float, 1024> playSpectrum{};
    std::vector<uint64_t> placesAsked;  // the places the ride's ticks read the spectrum at, in order

    AudioHandle playHandle() const {
        return opens == Opens::AsStream ? kPlayStream : opens == Opens::AsModule ? kPlayModule : 0;
    }
    AudioHandle decodeHandle() const {
        return opens == Opens::AsStream ? kDecodeStream : opens == Opens::AsModule ? kDecodeModule : 0;
    }
    bool isDecode(AudioHandle h) const { return h != 0 && h == decodeHandle(); }
    bool isPlay(AudioHandle h) const { return h != 0 && h == playHandle(); }

    void install() {
        AudioScript& a = audioScript();
        a.openFileStream = [this](const std::string&, uint32_t flags) -> AudioHandle {
            if (opens != Opens::AsStream) return 0;
            return flags == 0x200000 ? kDecodeStream : flags == 0 ? kPlayStream : 0;
        };
        a.loadModule = [this](const std::string&, uint32_t flags) -> AudioHandle {
            if (opens != Opens::AsModule) return 0;
            return flags == 0x200000 ? kDecodeModule : flags == 0x200 ? kPlayModule : 0;
        };
        a.secondsToBytes = [this](AudioHandle h, double seconds) -> uint64_t {
            secondsAsked.push_back(seconds);
            if (!isDecode(h)) return 0;
            return seconds == 0.033 ? chunkBytes : capBytes;
        };
        a.lengthBytes = [this](AudioHandle h) -> uint64_t { return isDecode(h) ? lengthBytes : 0; };
        a.loudness = [this](AudioHandle h) -> float {
            return isDecode(h) ? loudness : std::numeric_limits<float>::quiet_NaN();
        };
        a.isActive = [this](AudioHandle h) -> uint32_t {
            if (isDecode(h)) return decodePosition < decodeLength;
            return isPlay(h) && playing;
        };
        a.level = [this](AudioHandle h) -> uint32_t {
            if (!isDecode(h)) return 0;
            decodePosition = std::min(decodePosition + bytesPerLevel, decodeLength);
            return levelOfReading(levelReadings++);
        };
        a.position = [this](AudioHandle h) -> uint64_t {
            return isDecode(h) ? decodePosition : isPlay(h) ? playPosition : 0;
        };
        a.fetchFft = [this](AudioHandle h, float* buffer) -> int32_t {
            if (isDecode(h)) {
                for (int bin = 0; bin < 1024; ++bin) buffer[bin] = decodeSpectrum(fftFetches, bin);
                ++fftFetches;
                decodePosition = std::min(decodePosition + bytesPerFft, decodeLength);
                return 4096;
            }
            if (!isPlay(h)) return -1;
            std::copy(playSpectrum.begin(), playSpectrum.end(), buffer);
            return 4096;
        };
        a.fetchFftAt = [this](AudioHandle h, uint64_t place, float* buffer) -> int32_t {
            if (!isDecode(h)) return -1;
            placesAsked.push_back(place);
            std::copy(playSpectrum.begin(), playSpectrum.end(), buffer);
            return 4096;
        };
    }
};
