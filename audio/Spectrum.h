// The two measurements the game takes of music: the peak level word and the 2048-point
// magnitude spectrum. Both work on 16-bit interleaved frames of any channel count.
#pragma once

#include <cstdint>

constexpr int kFftSize = 2048;
constexpr int kFftBins = kFftSize / 2;

// Left peak in the low 16 bits, right peak in the high 16 bits, each 0..32768. A mono source
// reports its one channel on both sides; channels beyond the second do not count.
uint32_t levelWord(const int16_t* frames, int64_t count, int channels);

// kFftBins amplitude-true magnitudes of the Hann-windowed mono mix (mean of the channels,
// scaled to −1..1) of up to kFftSize frames; fewer are padded with silence. The window's
// coherent gain is compensated (|X[k]| × 4 / kFftSize), so a sine of amplitude A centred on a
// bin reads A there: 1.0 for a full-scale one.
void spectrumOf(const int16_t* frames, int64_t count, int channels, float* magnitudes);
