// The two measurements the game takes of music: the peak level word and the magnitude
// spectrum. Both work on 16-bit interleaved frames of any channel count.
#pragma once

#include <cstdint>

// The spectrum's bins are those of a 2048-point transform at 44.1 kHz, 21.53 Hz apart, at
// every rate: the game's bands and thresholds are tuned on them.
constexpr int kFftSize = 2048;
constexpr int kFftBins = kFftSize / 2;
constexpr int kFftReferenceRate = 44100;

// Frames one spectrum covers at this rate: as long as 2048 frames at 44.1 kHz (46.4 ms),
// round(2048 × rate / 44100), so that bin k is k × 44100 / 2048 Hz whatever the rate.
int fftFramesAt(int rate);

// Left peak in the low 16 bits, right peak in the high 16 bits, each 0..32768. A mono source
// reports its one channel on both sides; channels beyond the second do not count.
uint32_t levelWord(const int16_t* frames, int64_t count, int channels);

// kFftBins amplitude-true magnitudes of the Hann-windowed mono mix (mean of the channels,
// scaled to −1..1) of up to fftFramesAt(rate) frames; fewer are padded with silence. The
// window's coherent gain is compensated (|X[k]| × 4 / N), so a sine of amplitude A centred on
// a bin reads A there: 1.0 for a full-scale one. Below 44.1 kHz the bins from the file's
// Nyquist frequency up read 0.
void spectrumOf(const int16_t* frames, int64_t count, int channels, int rate, float* magnitudes);
