#include "audio/FingerprintResampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Rates whose ratio to 11025 Hz reduces to more phases than this take the nearest of this many
// (a rate error of a few parts in a million, far below what a fingerprint notices).
constexpr uint64_t kMostPhases = 1024;
// The kernel spans 0.8 ms at every rate: Hann-windowed, its transition runs from about 3.6 to
// 7.4 kHz, so everything Chromaprint looks at (up to 3.5 kHz) passes, and what would fold back
// onto it from above 7.5 kHz is stopped.
constexpr double kKernelSeconds = 0.0008;

}  // namespace

CFingerprintResampler::CFingerprintResampler(int rate, int channels) : channels(channels) {
    const uint64_t in = static_cast<uint64_t>(std::max(rate, 1));
    const uint64_t common = std::gcd(in, uint64_t{kFingerprintRate});
    step = in / common;
    phases = kFingerprintRate / common;
    if (phases > kMostPhases) {
        step = static_cast<uint64_t>(std::llround(static_cast<double>(in) * kMostPhases / kFingerprintRate));
        phases = kMostPhases;
    }
    taps = 2 * static_cast<int>(std::ceil(kKernelSeconds / 2 * static_cast<double>(in)));
    const double cutoff = std::min(0.5 * kFingerprintRate, 0.5 * static_cast<double>(in)) / static_cast<double>(in);
    const int half = taps / 2;
    kernels.resize(phases * static_cast<size_t>(taps));
    for (uint64_t p = 0; p < phases; ++p) {
        float* row = kernels.data() + p * static_cast<size_t>(taps);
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
}

void CFingerprintResampler::add(const int16_t* frames, int64_t count, std::vector<int16_t>& out) {
    if (count <= 0) return;
    const size_t had = mono.size();
    mono.resize(had + static_cast<size_t>(count));
    float* to = mono.data() + had;
    if (channels == 2)
        for (int64_t i = 0; i < count; ++i) to[i] = 0.5f * (static_cast<float>(frames[2 * i]) + frames[2 * i + 1]);
    else
        for (int64_t i = 0; i < count; ++i) to[i] = frames[i * channels];

    // mono[j] is input frame j - taps + monoStart; output n needs frames up to base + half.
    const int half = taps / 2;
    const uint64_t end = monoStart + mono.size();  // in the shifted index, frame f sits at f + taps
    for (;;) {
        const uint64_t position = nextOutput * step;
        const uint64_t base = position / phases + static_cast<uint64_t>(taps);
        if (base + static_cast<uint64_t>(half) >= end) break;
        const float* x = mono.data() + (base - static_cast<uint64_t>(half - 1) - monoStart);
        const float* h = kernels.data() + (position % phases) * static_cast<size_t>(taps);
        float sum = 0.0f;
        for (int k = 0; k < taps; ++k) sum += x[k] * h[k];
        out.push_back(static_cast<int16_t>(std::clamp(std::lrint(sum), -32768L, 32767L)));
        ++nextOutput;
    }
    // Keep only what the next output's kernel reaches back to.
    const uint64_t keepFrom = (nextOutput * step) / phases + static_cast<uint64_t>(taps) - static_cast<uint64_t>(half - 1);
    const uint64_t drop = std::min<uint64_t>(keepFrom - monoStart, mono.size());
    if (drop > 0) {
        mono.erase(mono.begin(), mono.begin() + static_cast<std::ptrdiff_t>(drop));
        monoStart += drop;
    }
}
