#include "audio/FingerprintResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <numeric>

namespace {

// Rates whose ratio to 11025 Hz reduces to more phases than this take the nearest of this many
// (a rate error of a few parts in a million, far below what a fingerprint notices).
constexpr uint64_t kMostPhases = 1024;
// The kernel spans 0.8 ms at every rate: Hann-windowed, its transition runs from about 3.6 to
// 7.4 kHz, so everything Chromaprint looks at (up to 3.5 kHz) passes, and what would fold back
// onto it from above 7.5 kHz is stopped.
constexpr double kKernelSeconds = 0.0008;

// Eight sums side by side (one running sum would wait on every addition before it): one eight-lane
// register where the processor has them, two four-lane ones elsewhere. Either way lane i holds
// the same sum, so the outputs are the same.
using TWide = float __attribute__((vector_size(32)));
constexpr int kLanes = 8;

int16_t toSample(const TWide& sum) {
    const float total =
        std::clamp(((sum[0] + sum[4]) + (sum[1] + sum[5])) + ((sum[2] + sum[6]) + (sum[3] + sum[7])), -32768.0f, 32767.0f);
#ifdef __SSE2__
    return static_cast<int16_t>(_mm_cvtss_si32(_mm_set_ss(total)));  // to nearest, no library call
#else
    return static_cast<int16_t>(std::lrint(total));
#endif
}

// The kernel h over stride inputs from x, lane by lane. Inlined into each clone of
// filterOutputs, so it runs in that clone's registers.
__attribute__((always_inline)) inline void filter(const float* x, const float* h, int stride, TWide& sum) {
    for (int k = 0; k < stride; k += kLanes) {
        TWide a, b;
        std::memcpy(&a, x + k, sizeof a);
        std::memcpy(&b, h + k, sizeof b);
        sum += a * b;
    }
}

// Every output whose kernel the input reaches, of the mean and (when y is not null) of the half
// difference; returns how many it made. x and y are the inputs at the first output's first tap,
// which lies phase / phases past it.
__attribute__((target_clones("avx2", "default"))) uint64_t filterOutputs(
    const float* x, const float* y, uint64_t available, const float* kernels, int stride, uint64_t phases,
    uint64_t wholeStep, uint64_t phaseStep, uint64_t phase, std::vector<int16_t>& mid, std::vector<int16_t>& side) {
    uint64_t made = 0;
    uint64_t frame = 0;
    while (frame + static_cast<uint64_t>(stride) <= available) {
        const float* h = kernels + phase * static_cast<size_t>(stride);
        TWide sum{};
        filter(x + frame, h, stride, sum);
        mid.push_back(toSample(sum));
        if (y != nullptr) {
            TWide apart{};
            filter(y + frame, h, stride, apart);
            side.push_back(toSample(apart));
        }
        ++made;
        frame += wholeStep;
        phase += phaseStep;
        if (phase >= phases) {
            phase -= phases;
            ++frame;
        }
    }
    return made;
}

}  // namespace

CFingerprintResampler::CFingerprintResampler(int rate, int channels) : channels(channels) {
    const uint64_t in = static_cast<uint64_t>(std::max(rate, 1));
    const uint64_t common = std::gcd(in, uint64_t{kChromaRate});
    step = in / common;
    phases = kChromaRate / common;
    if (phases > kMostPhases) {
        step = static_cast<uint64_t>(std::llround(static_cast<double>(in) * kMostPhases / kChromaRate));
        phases = kMostPhases;
    }
    taps = 2 * static_cast<int>(std::ceil(kKernelSeconds / 2 * static_cast<double>(in)));
    const double cutoff = std::min(0.5 * kChromaRate, 0.5 * static_cast<double>(in)) / static_cast<double>(in);
    const int half = taps / 2;
    stride = (taps + kLanes - 1) / kLanes * kLanes;
    kernels.assign(phases * static_cast<size_t>(stride), 0.0f);
    for (uint64_t p = 0; p < phases; ++p) {
        float* row = kernels.data() + p * static_cast<size_t>(stride);
        double sum = 0.0;
        for (int k = 0; k < taps; ++k) {
            // Tap k reads input frame base - (half - 1) + k; the output lies p / phases past base.
            const double d = static_cast<double>(k - (half - 1)) - static_cast<double>(p) / static_cast<double>(phases);
            const double x = 2.0 * cutoff * d;
            const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            const double window = std::abs(d) < half ? 0.5 * (1.0 + std::cos(M_PI * d / half)) : 0.0;
            row[k] = static_cast<float>(sinc * window);
            sum += row[k];
        }
        for (int k = 0; k < taps; ++k) row[k] = static_cast<float>(row[k] / sum);
    }
    // Silence before the first frame, so the first outputs have a whole kernel to read.
    mono.assign(static_cast<size_t>(taps), 0.0f);
    if (channels == 2) difference.assign(static_cast<size_t>(taps), 0.0f);
}

void CFingerprintResampler::add(const int16_t* frames, int64_t count, std::vector<int16_t>& mid,
                                std::vector<int16_t>& side) {
    if (count <= 0) return;
    const bool stereo = channels == 2;
    const size_t had = mono.size();
    mono.resize(had + static_cast<size_t>(count));
    float* to = mono.data() + had;
    float* apart = nullptr;
    if (stereo) {
        difference.resize(had + static_cast<size_t>(count));
        apart = difference.data() + had;
        // Four frames a step: multiplying by ones and adding neighbours gives left + right, by
        // one and minus one left - right.
        int64_t i = 0;
#ifdef __SSE2__
        const __m128i ones = _mm_set1_epi16(1);
        const __m128i oneMinusOne = _mm_set1_epi32(0xFFFF0001);
        const __m128 halfOf = _mm_set1_ps(0.5f);
        for (; i + 4 <= count; i += 4) {
            const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * i));
            _mm_storeu_ps(to + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(pairs, ones)), halfOf));
            _mm_storeu_ps(apart + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(pairs, oneMinusOne)), halfOf));
        }
#endif
        for (; i < count; ++i) {
            to[i] = 0.5f * (static_cast<float>(frames[2 * i]) + frames[2 * i + 1]);
            apart[i] = 0.5f * (static_cast<float>(frames[2 * i]) - frames[2 * i + 1]);
        }
    } else
        for (int64_t i = 0; i < count; ++i) to[i] = frames[i * channels];

    // mono[j] is input frame j - taps + monoStart; output n needs frames up to base + half.
    const int half = taps / 2;
    const uint64_t end = monoStart + mono.size();  // in the shifted index, frame f sits at f + taps
    // Where output n lies, as a whole input frame and a phase, moved on by additions: a division
    // per output cost more than its whole kernel.
    const uint64_t position = nextOutput * step;
    uint64_t frame = position / phases;
    uint64_t phase = position % phases;
    const uint64_t wholeStep = step / phases, phaseStep = step % phases;
    const size_t reach = static_cast<size_t>(taps) - static_cast<size_t>(half - 1);  // shifted index - first tap
    const size_t expected = static_cast<size_t>(count / static_cast<int64_t>(std::max<uint64_t>(wholeStep, 1))) + 2;
    mid.reserve(mid.size() + expected);
    if (stereo) side.reserve(side.size() + expected);
    // The kernel's zero padding reads a few frames further than its taps.
    if (frame + reach + static_cast<size_t>(stride) <= end) {
        const size_t first = frame + reach - monoStart;
        nextOutput += filterOutputs(mono.data() + first, stereo ? difference.data() + first : nullptr,
                                    mono.size() - first, kernels.data(), stride, phases, wholeStep, phaseStep, phase,
                                    mid, side);
    }
    // Keep only what the next output's kernel reaches back to.
    const uint64_t keepFrom = (nextOutput * step) / phases + static_cast<uint64_t>(taps) - static_cast<uint64_t>(half - 1);
    const uint64_t drop = std::min<uint64_t>(keepFrom - monoStart, mono.size());
    if (drop > 0) {
        mono.erase(mono.begin(), mono.begin() + static_cast<std::ptrdiff_t>(drop));
        if (stereo) difference.erase(difference.begin(), difference.begin() + static_cast<std::ptrdiff_t>(drop));
        monoStart += drop;
    }
}
