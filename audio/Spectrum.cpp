#include "audio/Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

// Built with -O3 -fno-math-errno (see CMakeLists.txt): these loops run for every snapshot of
// every song, and vectorised they cost a fraction of the transform itself.

namespace {

// FFTW's planner is not thread-safe, its executor is: one plan per transform length, made once
// under a lock and kept for the life of the process, run on each thread's own buffers.
// FFTW_ESTIMATE plans in microseconds; measuring would cost more than one song's worth of
// transforms saves. A song has one rate, so a process meets few lengths.
struct TFftPlan {
    int size = 0;
    fftwf_plan plan = nullptr;
    // Hann weight, the 1/32768 sample scale and the amplitude scale in one factor per sample.
    std::vector<float> weight;
};

const TFftPlan& makePlan(int size) {
    auto* k = new TFftPlan;
    k->size = size;
    float* in = fftwf_alloc_real(static_cast<size_t>(size));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(size / 2 + 1));
    k->plan = fftwf_plan_dft_r2c_1d(size, in, out, FFTW_ESTIMATE);
    fftwf_free(in);
    fftwf_free(out);
    k->weight.resize(static_cast<size_t>(size));
    for (int n = 0; n < size; ++n) {
        // A sine of amplitude A centred on a bin gives |X| = A × N / 2 × the window's mean
        // (its coherent gain). The periodic window's mean is exactly 0.5 at any length, so
        // dividing by N / 4 makes the bin read A: a full-scale sine reads 1.0, as a level meter
        // would, whatever the rate.
        double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * n / size);
        k->weight[static_cast<size_t>(n)] = static_cast<float>(hann * (4.0 / size) / 32768.0);
    }
    return *k;
}

const TFftPlan& fftPlan(int size) {
    // The last plan this thread used spares it the lock on every later snapshot of the song.
    thread_local const TFftPlan* last = nullptr;
    if (last != nullptr && last->size == size) return *last;
    static std::mutex lock;
    static auto* plans = new std::map<int, const TFftPlan*>;
    std::lock_guard<std::mutex> hold(lock);
    const TFftPlan*& plan = (*plans)[size];
    if (plan == nullptr) plan = &makePlan(size);
    last = plan;
    return *plan;
}

// fftwf_execute_dft_r2c wants arrays aligned like the planned ones; FFTW's allocator sees to it.
// One pair per thread, grown to the longest transform it has run.
struct TFftBuffers {
    int capacity = 0;
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    void reserve(int size) {
        if (size <= capacity) return;
        fftwf_free(in);
        fftwf_free(out);
        in = fftwf_alloc_real(static_cast<size_t>(size));
        out = fftwf_alloc_complex(static_cast<size_t>(size / 2 + 1));
        capacity = size;
    }
    ~TFftBuffers() {
        fftwf_free(in);
        fftwf_free(out);
    }
};

}  // namespace

int fftFramesAt(int rate) {
    const int64_t frames = (int64_t{kFftSize} * rate + kFftReferenceRate / 2) / kFftReferenceRate;
    return static_cast<int>(std::max<int64_t>(frames, 2));
}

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

void spectrumOf(const int16_t* frames, int64_t count, int channels, int rate, float* magnitudes) {
    const int size = fftFramesAt(rate);
    const TFftPlan& kit = fftPlan(size);
    thread_local TFftBuffers buffers;
    buffers.reserve(size);
    float* in = buffers.in;
    const float* weight = kit.weight.data();
    count = std::clamp<int64_t>(count, 0, channels > 0 ? size : 0);
    if (channels == 2) {
        // Stereo is nearly every song; its own loop vectorises.
        for (int64_t n = 0; n < count; ++n)
            in[n] = weight[n] * 0.5f * (static_cast<float>(frames[2 * n]) + static_cast<float>(frames[2 * n + 1]));
    } else if (channels == 1) {
        for (int64_t n = 0; n < count; ++n) in[n] = weight[n] * static_cast<float>(frames[n]);
    } else {
        const float share = 1.0f / static_cast<float>(std::max(channels, 1));
        for (int64_t n = 0; n < count; ++n) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c) sum += static_cast<float>(frames[n * channels + c]);
            in[n] = weight[n] * share * sum;
        }
    }
    std::fill(in + count, in + size, 0.0f);
    fftwf_execute_dft_r2c(kit.plan, in, buffers.out);
    const float* out = reinterpret_cast<const float*>(buffers.out);
    // A shorter transform ends at the file's Nyquist frequency: nothing of the music is above it.
    const int bins = std::min(kFftBins, size / 2);
    for (int k = 0; k < bins; ++k) {
        float re = out[2 * k], im = out[2 * k + 1];
        magnitudes[k] = std::sqrt(re * re + im * im);
    }
    std::fill(magnitudes + bins, magnitudes + kFftBins, 0.0f);
}
