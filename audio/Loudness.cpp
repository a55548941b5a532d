#include "audio/Loudness.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The two K-weighting stages at any rate, from their analog prototypes through the bilinear
// transform; at 48 kHz they give the coefficients the recommendation tabulates.
void shelfStage(double rate, double& b0, double& b1, double& b2, double& a1, double& a2) {
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(M_PI * f0 / rate);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    b0 = (vh + vb * k / q + k * k) / a0;
    b1 = 2.0 * (k * k - vh) / a0;
    b2 = (vh - vb * k / q + k * k) / a0;
    a1 = 2.0 * (k * k - 1.0) / a0;
    a2 = (1.0 - k / q + k * k) / a0;
}

void highPassStage(double rate, double& b0, double& b1, double& b2, double& a1, double& a2) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(M_PI * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    b0 = 1.0;
    b1 = -2.0;
    b2 = 1.0;
    a1 = 2.0 * (k * k - 1.0) / a0;
    a2 = (1.0 - k / q + k * k) / a0;
}

constexpr double kFullScale = 32768.0;
constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;
constexpr int kStepsPerBlock = 4;

double lufs(double meanSquare) { return -0.691 + 10.0 * std::log10(meanSquare); }

}  // namespace

CLoudnessMeter::CLoudnessMeter(int rate, int channels) : width(channels == 1 ? 1 : 2) {
    double shelf[5], highPass[5];
    shelfStage(rate, shelf[0], shelf[1], shelf[2], shelf[3], shelf[4]);
    highPassStage(rate, highPass[0], highPass[1], highPass[2], highPass[3], highPass[4]);
    auto lanes = [](double shelfValue, double highPassValue) {
        const auto s = static_cast<float>(shelfValue), h = static_cast<float>(highPassValue);
        return TLanes{s, s, h, h};
    };
    b0 = lanes(shelf[0], highPass[0]);
    b1 = lanes(shelf[1], highPass[1]);
    b2 = lanes(shelf[2], highPass[2]);
    a1 = lanes(shelf[3], highPass[3]);
    a2 = lanes(shelf[4], highPass[4]);
    // How y[−1] and y[−2] reach each output of a pass with no input: r[k] = −a1·r[k−1] − a2·r[k−2].
    double last[2][kAhead + 2], before[2][kAhead + 2];
    for (int stage = 0; stage < 2; ++stage) {
        const double* c = stage == 0 ? shelf : highPass;
        last[stage][0] = 0, last[stage][1] = 1;  // r[−2], r[−1]
        before[stage][0] = 1, before[stage][1] = 0;
        for (int k = 2; k < kAhead + 2; ++k) {
            last[stage][k] = -c[3] * last[stage][k - 1] - c[4] * last[stage][k - 2];
            before[stage][k] = -c[3] * before[stage][k - 1] - c[4] * before[stage][k - 2];
        }
    }
    for (int k = 0; k < kAhead; ++k) {
        fromLast[k] = lanes(last[0][k + 2], last[1][k + 2]);
        fromBefore[k] = lanes(before[0][k + 2], before[1][k + 2]);
    }
    // Rounded as other meters round it, so 11025 Hz blocks hold 4 × 1103 frames everywhere.
    stepFrames = std::max<int64_t>(1, (static_cast<int64_t>(rate) + 5) / 10);
}

// Speed comes from two things. The four filters of a frame (two stages, two channels) share one
// vector, the high-pass lanes taking what the shelf lanes gave kAhead frames earlier, so one
// multiply serves all four. And each pass works out kAhead frames at once: a biquad makes every
// output wait for the one before, but the outputs of a pass, written as what its own inputs
// give (a short chain that does not reach the next pass) plus fixed multiples of the two
// outputs before it, depend on the previous pass only through those two. Single precision
// keeps four lanes in one register; its rounding moves a song's loudness by far less than
// 0.01 LU.
#if defined(__x86_64__)
// Where the processor has them, three-operand instructions and fused multiply-adds cut the
// instructions of a pass by a third.
__attribute__((target_clones("default", "arch=x86-64-v3")))
#endif
void CLoudnessMeter::run(const int16_t* frames, int64_t count) {
    TLanes x1 = in1, x2 = in2;
    TLanes y[kAhead];
    for (int k = 0; k < kAhead; ++k) y[k] = out[k];
    TLanes squares{};
    const bool stereo = width == 2;
    int64_t i = 0;
    for (; i + kAhead <= count; i += kAhead) {
        TLanes x[kAhead];
        if (stereo) {
            // Four stereo frames in one load, two to a vector, each beside the shelf's output
            // from kAhead frames back.
            using TShorts = int16_t __attribute__((vector_size(8)));
            TShorts first, second;
            std::memcpy(&first, frames + i * 2, sizeof first);
            std::memcpy(&second, frames + i * 2 + 4, sizeof second);
            const TLanes front = __builtin_convertvector(first, TLanes);
            const TLanes back = __builtin_convertvector(second, TLanes);
            x[0] = __builtin_shufflevector(front, y[0], 0, 1, 4, 5);
            x[1] = __builtin_shufflevector(front, y[1], 2, 3, 4, 5);
            x[2] = __builtin_shufflevector(back, y[2], 0, 1, 4, 5);
            x[3] = __builtin_shufflevector(back, y[3], 2, 3, 4, 5);
        } else {
            for (int k = 0; k < kAhead; ++k) x[k] = TLanes{float(frames[i + k]), 0.0f, y[k][0], y[k][1]};
        }
        TLanes t[kAhead];
        t[0] = b0 * x[0] + b1 * x1 + b2 * x2;
        t[1] = b0 * x[1] + b1 * x[0] + b2 * x1;
        for (int k = 2; k < kAhead; ++k) t[k] = b0 * x[k] + b1 * x[k - 1] + b2 * x[k - 2];
        TLanes z[kAhead];
        z[0] = t[0];
        z[1] = t[1] - a1 * z[0];
        for (int k = 2; k < kAhead; ++k) z[k] = t[k] - a1 * z[k - 1] - a2 * z[k - 2];
        const TLanes last = y[kAhead - 1], before = y[kAhead - 2];
        for (int k = 0; k < kAhead; ++k) {
            y[k] = (z[k] + fromBefore[k] * before) + fromLast[k] * last;
            squares += y[k] * y[k];
        }
        x2 = x[kAhead - 2];
        x1 = x[kAhead - 1];
    }
    for (; i < count; ++i) {
        const float l = frames[i * width];
        const float r = stereo ? frames[i * 2 + 1] : 0.0f;
        const TLanes x = {l, r, y[0][0], y[0][1]};
        const TLanes next = (b0 * x + b1 * x1 + b2 * x2 - a2 * y[kAhead - 2]) - a1 * y[kAhead - 1];
        for (int k = 0; k + 1 < kAhead; ++k) y[k] = y[k + 1];
        y[kAhead - 1] = next;
        x2 = x1;
        x1 = x;
        squares += next * next;
    }
    in1 = x1;
    in2 = x2;
    for (int k = 0; k < kAhead; ++k) out[k] = y[k];
    stepSum += static_cast<double>(squares[2]) + static_cast<double>(squares[3]);
}

void CLoudnessMeter::add(const int16_t* frames, int64_t count) {
    while (count > 0) {
        const int64_t take = std::min(count, stepFrames - stepFilled);
        run(frames, take);
        frames += take * width;
        count -= take;
        stepFilled += take;
        if (stepFilled == stepFrames) {
            steps.push_back(stepSum);
            stepSum = 0.0;
            stepFilled = 0;
        }
    }
}

double CLoudnessMeter::integrated() const {
    const double scale = 1.0 / (kFullScale * kFullScale * static_cast<double>(kStepsPerBlock * stepFrames));
    // Mean squares of the 400 ms blocks, each the sum of four steps; the absolute gate on the way.
    std::vector<double> blocks;
    if (steps.size() >= kStepsPerBlock) blocks.reserve(steps.size() - kStepsPerBlock + 1);
    double kept = 0.0;
    for (size_t end = kStepsPerBlock; end <= steps.size(); ++end) {
        const double power = (steps[end - 4] + steps[end - 3] + steps[end - 2] + steps[end - 1]) * scale;
        if (power > 0.0 && lufs(power) > kAbsoluteGate) {
            blocks.push_back(power);
            kept += power;
        }
    }
    if (blocks.empty()) return std::numeric_limits<double>::quiet_NaN();
    const double gate = lufs(kept / static_cast<double>(blocks.size())) + kRelativeGate;
    double sum = 0.0;
    size_t count = 0;
    for (double power : blocks)
        if (lufs(power) > gate) {
            sum += power;
            ++count;
        }
    return lufs(sum / static_cast<double>(count));
}
