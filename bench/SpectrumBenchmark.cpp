// What one spectrum costs at each rate's transform length, next to the 2048 points of 44.1 kHz:
// the window, the transform and the magnitudes, as a decode channel's fetch runs them, on
// stereo frames. Prints the time per spectrum and per second of music (15 spectra a second at
// every rate).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "audio/Spectrum.h"

namespace {

using Clock = std::chrono::steady_clock;

// Median over rounds of the mean time of one spectrum, in microseconds.
double microsecondsPerSpectrum(int rate, const std::vector<int16_t>& frames) {
    constexpr int kRounds = 9;
    float magnitudes[kFftBins];
    const int size = fftFramesAt(rate);
    // Enough spectra that one round takes about 50 ms at any length.
    const int repeats = std::max(200, 20'000'000 / (size * 4));
    spectrumOf(frames.data(), size, 2, rate, magnitudes);  // makes the plan
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < repeats; ++i) spectrumOf(frames.data() + (i & 7) * 2, size, 2, rate, magnitudes);
        rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / repeats);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[kRounds / 2];
}

}  // namespace

int main() {
    std::mt19937 generator(1);
    std::uniform_int_distribution<int> sample(-20000, 20000);
    std::vector<int16_t> frames(2 * (fftFramesAt(192000) + 16));
    for (int16_t& s : frames) s = static_cast<int16_t>(sample(generator));

    const double reference = microsecondsPerSpectrum(44100, frames);
    std::printf("%8s %7s %14s %10s %18s\n", "rate", "points", "us/spectrum", "x 44.1k", "us per s of music");
    for (int rate : {8000, 16000, 22050, 44100, 48000, 88200, 96000, 176400, 192000}) {
        const double us = rate == 44100 ? reference : microsecondsPerSpectrum(rate, frames);
        // One spectrum per stride: a 20 ms level reading and the spectrum's own 46.4 ms.
        const double perSecond = us * static_cast<double>(rate) / (rate / 50 + fftFramesAt(rate));
        std::printf("%8d %7d %14.2f %10.2f %18.1f\n", rate, fftFramesAt(rate), us, us / reference, perSecond);
    }
    return 0;
}
