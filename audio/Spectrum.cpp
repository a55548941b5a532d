#include "audio/Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

// FFTW's planner is not thread-safe, its executor is: one plan, made once, run on any
// caller's buffers. FFTW_ESTIMATE plans in microseconds; measuring would cost more than one
// song's worth of transforms saves.
struct TFftKit {
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
    // Hann weight, the 1/32768 sample scale and the 2/N magnitude scale in one factor per sample.
    float weight[kFftSize];
};

const TFftKit& fftKit() {
    static TFftKit* kit = [] {
        auto* k = new TFftKit;
        k->in = fftwf_alloc_real(kFftSize);
        k->out = fftwf_alloc_complex(kFftBins + 1);
        k->plan = fftwf_plan_dft_r2c_1d(kFftSize, k->in, k->out, FFTW_ESTIMATE);
        for (int n = 0; n < kFftSize; ++n) {
            // The periodic window: its mean is exactly 0.5, so a full-scale sine centred on a
            // bin comes out at 0.5.
            double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * n / kFftSize);
            k->weight[n] = static_cast<float>(hann * (2.0 / kFftSize) / 32768.0);
        }
        return k;
    }();
    return *kit;
}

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
    } else {
        for (int64_t i = 0; i < count; ++i) {
            const int16_t* frame = frames + i * channels;
            left = std::max(left, std::abs(static_cast<int>(frame[0])));
            right = std::max(right, std::abs(static_cast<int>(frame[1])));
        }
    }
    return static_cast<uint32_t>(left) | (static_cast<uint32_t>(right) << 16);
}

void monoWindow(const int16_t* frames, int64_t count, int channels, float* window) {
    const TFftKit& kit = fftKit();
    count = std::clamp<int64_t>(count, 0, kFftSize);
    if (channels == 2) {
        // Stereo is nearly every song; keep its loop simple enough to vectorise.
        for (int64_t n = 0; n < count; ++n)
            window[n] = kit.weight[n] * 0.5f * (static_cast<float>(frames[2 * n]) + static_cast<float>(frames[2 * n + 1]));
    } else {
        const float share = channels > 0 ? 1.0f / static_cast<float>(channels) : 0.0f;
        for (int64_t n = 0; n < count; ++n) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c) sum += static_cast<float>(frames[n * channels + c]);
            window[n] = kit.weight[n] * share * sum;
        }
    }
    std::fill(window + count, window + kFftSize, 0.0f);
}

void spectrumOf(float* window, float* magnitudes) {
    const TFftKit& kit = fftKit();
    thread_local TFftBuffers buffers;
    // fftwf_execute_dft_r2c wants arrays aligned like the planned ones; ours come from FFTW.
    std::copy(window, window + kFftSize, buffers.in);
    fftwf_execute_dft_r2c(kit.plan, buffers.in, buffers.out);
    for (int k = 0; k < kFftBins; ++k) {
        float re = buffers.out[k][0], im = buffers.out[k][1];
        magnitudes[k] = std::sqrt(re * re + im * im);
    }
}
