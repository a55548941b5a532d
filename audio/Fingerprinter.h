// The acoustic fingerprint of a decode channel's music. Chromaprint lives in a plugin of its own,
// audio/libsonorail-fingerprint.so beside the program, loaded the first time a decode channel
// consumes music: its library brings FFmpeg's codec library and that library's own (some 90
// shared libraries, about 20 ms of processor time to load), which neither the launcher's start
// nor a decode channel that is never read should pay for.
#pragma once

#include <cstdint>
#include <string>

class CFingerprinter {
public:
    virtual ~CFingerprinter() = default;
    // Interleaved 16-bit frames at the rate and channel count it was made for.
    virtual void add(const int16_t* frames, int64_t count) = 0;
    // Ends the fingerprint and gives its text (external/FingerprintText.h); empty when the music
    // was too short.
    virtual std::string finish() = 0;
};

// The plugin's one export: a fingerprinter for music of that rate and channel count, or null.
using TNewFingerprinter = CFingerprinter* (*)(int rate, int channels);
inline constexpr const char* kFingerprintPluginEntry = "sonorailNewFingerprinter";
inline constexpr const char* kFingerprintPluginFile = "audio/libsonorail-fingerprint.so";

// A fingerprinter from the plugin, loaded on the first call; null when the plugin is missing
// (said once on standard error) or fingerprints are switched off (audioSetFingerprinting).
CFingerprinter* newFingerprinter(int rate, int channels);
