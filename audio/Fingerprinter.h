// The acoustic fingerprint of a decode channel's music (ChromaFingerprint.h), fed the frames the
// channel consumes at their own rate and channel count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CFingerprinter {
public:
    virtual ~CFingerprinter() = default;
    // Interleaved 16-bit frames at the rate and channel count it was made for.
    virtual void add(const int16_t* frames, int64_t count) = 0;
    // Ends the fingerprint and gives its text (external/FingerprintText.h); empty when no music
    // came. Music too short for a word is followed by silence until it makes one.
    virtual std::string finish() = 0;
};

// A fingerprinter for music of that rate and channel count (one or two); null for any other, or
// when fingerprints are switched off (audioSetFingerprinting).
std::unique_ptr<CFingerprinter> newFingerprinter(int rate, int channels);
