// Music at any rate and one or two channels, made into the mono 11025 Hz the fingerprint works at
// (ChromaFingerprint.h). A general resampler (Chromaprint's own) cost about 65 ms of processor
// time for two minutes of 44.1 kHz stereo, six times what the fingerprint itself takes; this one
// about 8 ms.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/ChromaFingerprint.h"


class CFingerprintResampler {
public:
    CFingerprintResampler(int rate, int channels);

    // Appends the mono 11025 Hz samples these frames complete to mid: the mean of the channels.
    // Of a stereo pair, the half difference of the channels goes to side, sample for sample
    // beside it; mono music leaves side alone.
    void add(const int16_t* frames, int64_t count, std::vector<int16_t>& mid, std::vector<int16_t>& side);

private:
    int channels;
    uint64_t step;       // input frames per output sample, as step / phases
    uint64_t phases;
    int taps;            // kernel length in input frames
    int stride;          // taps rounded up to whole lanes, the rest zeros
    std::vector<float> kernels;  // phases rows of stride
    std::vector<float> mono;     // input not yet behind every output that needs it
    std::vector<float> difference;  // the half difference of a stereo pair, frame for frame beside mono
    uint64_t monoStart = 0;      // index of mono[0], counting the silence put before the first frame
    uint64_t nextOutput = 0;     // index of the next output sample
};
