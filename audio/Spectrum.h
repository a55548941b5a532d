// The two measurements the game takes of music: the peak level word and the magnitude
// spectrum. Both work on 16-bit interleaved frames of any channel count.
#pragma once

#include <cstdint>
#include <mutex>

// The spectrum's bins are those of a 2048-point transform at 44.1 kHz, 21.53 Hz apart, at
// every rate: the game's bands and thresholds are tuned on them.
constexpr int kFftSize = 2048;
constexpr int kFftBins = kFftSize / 2;
constexpr int kFftReferenceRate = 44100;

// Frames one spectrum fetch consumes at this rate: as long as 2048 frames at 44.1 kHz
// (46.4 ms), round(2048 × rate / 44100).
int fftFramesAt(int rate);

// Frames the transform covers at this rate: the length nearest to 2048 × rate / 44100 whose
// prime factors are all 2, 3, 5 or 7, for which FFTW is fast (the 48 kHz family's lengths
// carry the prime 743). Equal to fftFramesAt wherever that is exact and such a length
// (11.025, 22.05, 44.1, 88.2, 176.4 kHz); elsewhere up to about 0.5 % longer or shorter.
int fftLengthAt(int rate);

// Left peak in the low 16 bits, right peak in the high 16 bits, each 0..32768. A mono source
// reports its one channel on both sides; channels beyond the second do not count.
uint32_t levelWord(const int16_t* frames, int64_t count, int channels);

// kFftBins amplitude-true magnitudes of the Hann-windowed mono mix (mean of the channels,
// scaled to −1..1) of up to fftLengthAt(rate) frames; fewer are padded with silence. Of a stereo
// pair, the half difference of the channels instead of their mean when difference is set (a
// CStereoMix, StereoMix.h, decides over spans of the song where the mean cancels the music). The
// window's coherent gain is compensated (|X[k]| × 4 / L), so a sine of amplitude A centred on
// a bin reads A there: 1.0 for a full-scale one. Where the length is not exactly 2048 × rate /
// 44100, bin k is read between the transform's two bins around k × 44100 / 2048 Hz (linearly
// interpolated magnitudes), which costs a tone up to the window's scalloping loss. Bins above
// the file's Nyquist frequency read 0.
void spectrumOf(const int16_t* frames, int64_t count, int channels, int rate, float* magnitudes,
                bool difference = false);

// FFTW's planner is not thread-safe (its executor is): every plan the library makes is made
// under this lock.
std::mutex& fftwPlannerLock();
