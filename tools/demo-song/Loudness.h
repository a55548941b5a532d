// Integrated loudness of a stereo signal in LUFS, as broadcast meters measure it (ITU-R BS.1770-4):
// both channels through the K-weighting filter (a high shelf of +4 dB above about 1.5 kHz, then
// a high-pass at about 38 Hz), mean squares over 400 ms blocks every 100 ms, blocks below
// -70 LUFS dropped, then blocks more than 10 LU below the mean of the rest dropped, and the
// mean of what is left. The demo song tool mixes to a target with it; the demo song's test
// checks the file a player gets.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace loudness {

// One biquad section, direct form I, run in double.
struct TBiquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The two K-weighting stages at any rate, from their analog prototypes through the bilinear
// transform; at 48 kHz they give the coefficients the recommendation tabulates.
inline TBiquad shelfStage(double rate) {
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(M_PI * f0 / rate);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}
inline TBiquad highPassStage(double rate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(M_PI * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// LUFS of `frames` frames of left and right at `rate`; -70 or less means nothing passed the gate.
inline double integratedLufs(const float* left, const float* right, size_t frames, double rate) {
    std::vector<double> power(frames);  // K-weighted left² + right², frame by frame
    TBiquad shelf[2] = {shelfStage(rate), shelfStage(rate)};
    TBiquad highPass[2] = {highPassStage(rate), highPassStage(rate)};
    for (size_t i = 0; i < frames; ++i) {
        const double l = highPass[0].run(shelf[0].run(left[i]));
        const double r = highPass[1].run(shelf[1].run(right[i]));
        power[i] = l * l + r * r;
    }
    const auto step = static_cast<size_t>(std::lround(rate * 0.1));
    const size_t block = 4 * step;
    std::vector<double> blocks;  // mean power of each 400 ms block
    double running = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        running += power[i];
        if (i >= block) running -= power[i - block];
        if (i + 1 >= block && (i + 1 - block) % step == 0) blocks.push_back(running / static_cast<double>(block));
    }
    auto lufs = [](double meanPower) { return -0.691 + 10.0 * std::log10(meanPower); };
    auto gatedMean = [&](double gate) {
        double sum = 0.0;
        size_t kept = 0;
        for (double p : blocks)
            if (p > 0.0 && lufs(p) > gate) {
                sum += p;
                ++kept;
            }
        return kept == 0 ? 0.0 : sum / static_cast<double>(kept);
    };
    const double absolute = gatedMean(-70.0);
    if (absolute <= 0.0) return -70.0;
    const double relative = gatedMean(lufs(absolute) - 10.0);
    return lufs(relative);
}

}  // namespace loudness
