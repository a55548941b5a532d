// What one spectrum costs at each rate, next to the 2048 points of 44.1 kHz: the window, the
// transform and the magnitudes, as a decode channel's fetch runs them, on stereo frames. The
// library's spectrum transforms over a length FFTW is fast at (fftLengthAt); beside it, the
// same work over the exact number of frames a fetch consumes (fftFramesAt), as the spectrum was
// computed before, which at 48 kHz and its multiples carries the prime 743. Prints the time per
// spectrum and per second of music (15 spectra a second at every rate).
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "audio/Spectrum.h"

namespace {

using Clock = std::chrono::steady_clock;
using TSpectrumRun = std::function<void(const int16_t* frames)>;

// Median over rounds of the mean time of one run, in microseconds. frames is the length read.
double microsecondsPer(const TSpectrumRun& run, int frames) {
    constexpr int kRounds = 9;
    // Enough spectra that one round takes about 50 ms at any length.
    const int repeats = std::max(200, 20'000'000 / (frames * 4));
    std::vector<int16_t> samples(2 * static_cast<size_t>(frames + 16));
    std::mt19937 generator(1);
    std::uniform_int_distribution<int> sample(-20000, 20000);
    for (int16_t& s : samples) s = static_cast<int16_t>(sample(generator));
    run(samples.data());  // makes the plan
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < repeats; ++i) run(samples.data() + (i & 7) * 2);
        rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / repeats);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[kRounds / 2];
}

// The spectrum over exactly the frames a fetch consumes: Hann window and amplitude scale of
// that length, an estimate plan, the magnitudes of its first bins.
class CExactLengthSpectrum {
public:
    explicit CExactLengthSpectrum(int size)
        : size(size), in(fftwf_alloc_real(static_cast<size_t>(size))),
          out(fftwf_alloc_complex(static_cast<size_t>(size / 2 + 1))),
          plan(fftwf_plan_dft_r2c_1d(size, in, out, FFTW_ESTIMATE)), weight(static_cast<size_t>(size)) {
        for (int n = 0; n < size; ++n)
            weight[static_cast<size_t>(n)] =
                static_cast<float>((0.5 - 0.5 * std::cos(2.0 * M_PI * n / size)) * (4.0 / size) / 32768.0);
    }
    ~CExactLengthSpectrum() {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
    void operator()(const int16_t* frames, float* magnitudes) {
        for (int n = 0; n < size; ++n)
            in[n] = weight[static_cast<size_t>(n)] * 0.5f *
                    (static_cast<float>(frames[2 * n]) + static_cast<float>(frames[2 * n + 1]));
        fftwf_execute(plan);
        const int bins = std::min(kFftBins, size / 2);
        for (int k = 0; k < bins; ++k) magnitudes[k] = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]);
    }

private:
    int size;
    float* in;
    fftwf_complex* out;
    fftwf_plan plan;
    std::vector<float> weight;
};

}  // namespace

int main() {
    float magnitudes[kFftBins];
    auto library = [&](int rate) {
        return microsecondsPer([&](const int16_t* frames) { spectrumOf(frames, fftLengthAt(rate), 2, rate, magnitudes); },
                               fftLengthAt(rate));
    };
    const double reference = library(44100);
    std::printf("%8s %7s %7s %12s %12s %10s %18s\n", "rate", "frames", "length", "us exact", "us spectrum",
                "x 44.1k", "us per s of music");
    for (int rate : {8000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000}) {
        const int frames = fftFramesAt(rate);
        CExactLengthSpectrum exact(frames);
        const double before = microsecondsPer([&](const int16_t* f) { exact(f, magnitudes); }, frames);
        const double us = rate == 44100 ? reference : library(rate);
        // One spectrum per stride: a 20 ms level reading and the spectrum's own 46.4 ms.
        const double perSecond = us * static_cast<double>(rate) / (rate / 50 + frames);
        std::printf("%8d %7d %7d %12.2f %12.2f %10.2f %18.1f\n", rate, frames, fftLengthAt(rate), before, us,
                    us / reference, perSecond);
    }
    return 0;
}
