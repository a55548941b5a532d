#include "audio/Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

// Built with -O3 -fno-math-errno (see CMakeLists.txt): these loops run for every snapshot of
// every song, and vectorised they cost a fraction of the transform itself.

namespace {

// FFTW's planner is not thread-safe, its executor is: one plan, made once, run on each thread's
// own buffers. FFTW_ESTIMATE plans in microseconds; measuring would cost more than one song's
// worth of transforms saves.
struct TFftPlan {
    fftwf_plan plan = nullptr;
    // Hann weight, the 1/32768 sample scale and the amplitude scale in one factor per sample.
    alignas(64) float weight[kFftSize];
};

const TFftPlan& fftPlan() {
    static const TFftPlan* kit = [] {
        auto* k = new TFftPlan;
        float* in = fftwf_alloc_real(kFftSize);
        fftwf_complex* out = fftwf_alloc_complex(kFftBins + 1);
        k->plan = fftwf_plan_dft_r2c_1d(kFftSize, in, out, FFTW_ESTIMATE);
        fftwf_free(in);
        fftwf_free(out);
        for (int n = 0; n < kFftSize; ++n) {
            // A sine of amplitude A centred on a bin gives |X| = A × N / 2 × the window's mean
            // (its coherent gain). The periodic window's mean is exactly 0.5, so dividing by
            // N / 4 makes the bin read A: a full-scale sine reads 1.0, as a level meter would.
            double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * n / kFftSize);
            k->weight[n] = static_cast<float>(hann * (4.0 / kFftSize) / 32768.0);
        }
        return k;
    }();
    return *kit;
}

// fftwf_execute_dft_r2c wants arrays aligned like the planned ones; FFTW's allocator sees to it.
struct TFftBuffers {
    float* in = fftwf_alloc_real(kFftSize);
    fftwf_complex* out = fftwf_alloc_complex(kFftBins + 1);
    ~TFftBuffers() {
        fftwf_free(in);
        fftwf_free(out);
    }
};

}  // namespace

uint32_t levelWord(const int16_t* frames, int64_t count, int channels) {
    if (channels <= 0) return 0;
    int left = 0, right = 0;
    if (channels == 1) {
        for (int64_t i = 0; i < count; ++i) left = std::max(left, std::abs(static_cast<int>(frames[i])));
        right = left;
    } else if (channels == 2) {
        for (int64_t i = 0; i < count; ++i) {
            left = std::max(left, std::abs(static_cast<int>(frames[2 * i])));
            right = std::max(right, std::abs(static_cast<int>(frames[2 * i + 1])));
        }
    } else {
        for (int64_t i = 0; i < count; ++i) {
            left = std::max(left, std::abs(static_cast<int>(frames[i * channels])));
            right = std::max(right, std::abs(static_cast<int>(frames[i * channels + 1])));
        }
    }
    return static_cast<uint32_t>(left) | (static_cast<uint32_t>(right) << 16);
}

void spectrumOf(const int16_t* frames, int64_t count, int channels, float* magnitudes) {
    const TFftPlan& kit = fftPlan();
    thread_local TFftBuffers buffers;
    float* in = buffers.in;
    count = std::clamp<int64_t>(count, 0, channels > 0 ? kFftSize : 0);
    if (channels == 2) {
        // Stereo is nearly every song; its own loop vectorises.
        for (int64_t n = 0; n < count; ++n)
            in[n] = kit.weight[n] * 0.5f * (static_cast<float>(frames[2 * n]) + static_cast<float>(frames[2 * n + 1]));
    } else if (channels == 1) {
        for (int64_t n = 0; n < count; ++n) in[n] = kit.weight[n] * static_cast<float>(frames[n]);
    } else {
        const float share = 1.0f / static_cast<float>(std::max(channels, 1));
        for (int64_t n = 0; n < count; ++n) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c) sum += static_cast<float>(frames[n * channels + c]);
            in[n] = kit.weight[n] * share * sum;
        }
    }
    std::fill(in + count, in + kFftSize, 0.0f);
    fftwf_execute_dft_r2c(kit.plan, in, buffers.out);
    const float* out = reinterpret_cast<const float*>(buffers.out);
    for (int k = 0; k < kFftBins; ++k) {
        float re = out[2 * k], im = out[2 * k + 1];
        magnitudes[k] = std::sqrt(re * re + im * im);
    }
}
