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

CLoudnessMeter::CLoudnessMeter(int rate, int channels, EPasses passes) : width(channels == 1 ? 1 : 2) {
#if defined(__x86_64__)
    static const bool processorHasWide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    wide = passes == EPasses::fastest && processorHasWide;
#else
    (void)passes;
#endif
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
    double last[2][kHalf + 2], before[2][kHalf + 2];
    for (int stage = 0; stage < 2; ++stage) {
        const double* c = stage == 0 ? shelf : highPass;
        last[stage][0] = 0, last[stage][1] = 1;  // r[−2], r[−1]
        before[stage][0] = 1, before[stage][1] = 0;
        for (int k = 2; k < kHalf + 2; ++k) {
            last[stage][k] = -c[3] * last[stage][k - 1] - c[4] * last[stage][k - 2];
            before[stage][k] = -c[3] * before[stage][k - 1] - c[4] * before[stage][k - 2];
        }
    }
    for (int k = 0; k < kHalf; ++k) {
        fromLast[k] = lanes(last[0][k + 2], last[1][k + 2]);
        fromBefore[k] = lanes(before[0][k + 2], before[1][k + 2]);
    }
    // Rounded as other meters round it, so 11025 Hz blocks hold 4 × 1103 frames everywhere.
    stepFrames = std::max<int64_t>(1, (static_cast<int64_t>(rate) + 5) / 10);
}

// Speed comes from two things. The four filters of a frame (two stages, two channels) share one
// vector, the high-pass lanes taking what the shelf lanes gave kBehind frames earlier, so one
// multiply serves all four. And each pass works out several frames at once: a biquad makes every
// output wait for the one before, but outputs written as what a run of inputs gives on its own
// (a short chain) plus fixed multiples of the two outputs before the run depend on what came
// earlier only through those two. The lag of kPassesBehind passes keeps the shelf's result out
// of the same and the next pass, so no chain runs from one pass into the next but the two
// outputs that carry over. Single precision keeps four lanes in 16 bytes; its rounding moves a
// song's loudness by far less than 0.01 LU.
void CLoudnessMeter::run(const int16_t* frames, int64_t count) {
#if defined(__x86_64__)
    const int64_t done = wide ? passesWide(frames, count) : passesNarrow(frames, count);
#else
    const int64_t done = passesNarrow(frames, count);
#endif
    // What is left, one frame at a time.
    TLanes x1 = in1, x2 = in2;
    float squares = 0.0f;
    for (int64_t i = done; i < count; ++i) {
        const float l = frames[i * width];
        const float r = width == 2 ? frames[i * 2 + 1] : 0.0f;
        TLanes& older = out[oldest];
        const TLanes x = {l, r, older[0], older[1]};
        const TLanes next = (b0 * x + b1 * x1 + b2 * x2 - a2 * out[(oldest + kBehind - 2) % kBehind]) -
                            a1 * out[(oldest + kBehind - 1) % kBehind];
        older = next;  // the oldest gives way to the newest
        oldest = (oldest + 1) % kBehind;
        x2 = x1;
        x1 = x;
        squares += next[2] * next[2] + next[3] * next[3];
    }
    in1 = x1;
    in2 = x2;
    stepSum += squares;
}

// Four frames a pass in four lanes, for any processor.
int64_t CLoudnessMeter::passesNarrow(const int16_t* frames, int64_t count) {
    // Copies the compiler can keep in registers while the ring is written.
    const TLanes b0 = this->b0, b1 = this->b1, b2 = this->b2, a1 = this->a1, a2 = this->a2;
    TLanes fromLast[kHalf], fromBefore[kHalf];
    for (int k = 0; k < kHalf; ++k) fromLast[k] = this->fromLast[k], fromBefore[k] = this->fromBefore[k];
    TLanes x1 = in1, x2 = in2;
    TLanes last = out[(oldest + kBehind - 1) % kBehind], before = out[(oldest + kBehind - 2) % kBehind];
    TLanes squares[kHalf]{};
    int at = oldest;
    int64_t i = 0;
    for (; i + kHalf <= count; i += kHalf) {
        TLanes* older[kHalf];
#pragma GCC unroll 4
        for (int k = 0; k < kHalf; ++k) older[k] = &out[at + k < kBehind ? at + k : at + k - kBehind];
        // Each frame beside the shelf's output kBehind frames back.
        TLanes x[kHalf];
        if (width == 2) {
            using TShorts = int16_t __attribute__((vector_size(8)));
            TShorts first, second;
            std::memcpy(&first, frames + i * 2, sizeof first);
            std::memcpy(&second, frames + i * 2 + 4, sizeof second);
            const TLanes front = __builtin_convertvector(first, TLanes);
            const TLanes back = __builtin_convertvector(second, TLanes);
            x[0] = __builtin_shufflevector(front, *older[0], 0, 1, 4, 5);
            x[1] = __builtin_shufflevector(front, *older[1], 2, 3, 4, 5);
            x[2] = __builtin_shufflevector(back, *older[2], 0, 1, 4, 5);
            x[3] = __builtin_shufflevector(back, *older[3], 2, 3, 4, 5);
        } else {
#pragma GCC unroll 4
            for (int k = 0; k < kHalf; ++k) x[k] = TLanes{float(frames[i + k]), 0.0f, (*older[k])[0], (*older[k])[1]};
        }
        TLanes z[kHalf];
        z[0] = b2 * x2 + b1 * x1 + b0 * x[0];
        z[1] = (b2 * x1 + b1 * x[0] + b0 * x[1]) - a1 * z[0];
#pragma GCC unroll 4
        for (int k = 2; k < kHalf; ++k) z[k] = ((b2 * x[k - 2] + b1 * x[k - 1] + b0 * x[k]) - a2 * z[k - 2]) - a1 * z[k - 1];
#pragma GCC unroll 4
        for (int k = 0; k < kHalf; ++k) {
            const TLanes y = (z[k] + fromBefore[k] * before) + fromLast[k] * last;
            *older[k] = y;
            squares[k] += y * y;
        }
        before = *older[kHalf - 2];
        last = *older[kHalf - 1];
        x2 = x[kHalf - 2];
        x1 = x[kHalf - 1];
        at = at + kHalf < kBehind ? at + kHalf : at + kHalf - kBehind;
    }
    oldest = at;
    in1 = x1;
    in2 = x2;
    const TLanes total = (squares[0] + squares[1]) + (squares[2] + squares[3]);
    stepSum += static_cast<double>(total[2]) + static_cast<double>(total[3]);
    return i;
}

#if defined(__x86_64__)
// Eight frames a pass in eight lanes: the pass splits its frames into two halves that share
// every vector (frame k beside frame k + kHalf), works out each half on its own, finishes the
// first half's last two outputs and then lets each half take its own two outputs before it.
// Fused multiply-adds and three-operand instructions do the rest: half the instructions a frame
// of the narrow passes.
__attribute__((target("avx2,fma"))) int64_t CLoudnessMeter::passesWide(const int16_t* frames, int64_t count) {
    if (count < kAhead) return 0;
    TLanes x1 = in1, x2 = in2;
    // Output k of the last kBehind, oldest first.
    auto y = [this](int k) -> TLanes& { return out[(oldest + k) % kBehind]; };
    const bool stereo = width == 2;
    int64_t i = 0;
    // Frame k of a pass in the low four lanes, frame k + kHalf in the high four.
    using TPair = float __attribute__((vector_size(32)));
    using TInts = int32_t __attribute__((vector_size(32)));
    using TShorts = int16_t __attribute__((vector_size(32)));
#define SONORAIL_PAIR(lo, hi) __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7)
    // The pass reads each sample as the top half of a 32-bit integer, 65536 times its value,
    // which spares the sign extension; the shelf's feed-forward coefficients take it back
    // exactly.
    const TLanes unscale = {1.0f / 65536, 1.0f / 65536, 1.0f, 1.0f};
    const TPair pb0 = SONORAIL_PAIR(b0 * unscale, b0 * unscale), pb1 = SONORAIL_PAIR(b1 * unscale, b1 * unscale),
                pb2 = SONORAIL_PAIR(b2 * unscale, b2 * unscale);
    const TPair pa1 = SONORAIL_PAIR(a1, a1), pa2 = SONORAIL_PAIR(a2, a2);
    TPair last[kHalf], before[kHalf];
    for (int k = 0; k < kHalf; ++k) {
        last[k] = SONORAIL_PAIR(fromLast[k], fromLast[k]);
        before[k] = SONORAIL_PAIR(fromBefore[k], fromBefore[k]);
    }
    // The first half's last two outputs side by side.
    const TPair endsLast = SONORAIL_PAIR(fromLast[kHalf - 1], fromLast[kHalf - 2]);
    const TPair endsBefore = SONORAIL_PAIR(fromBefore[kHalf - 1], fromBefore[kHalf - 2]);
    // The outputs of the passes before in a ring, lagged[turn] the oldest; the last pass's
    // last two outputs besides.
    TPair lagged[kPassesBehind][kHalf];
    for (int p = 0; p < kPassesBehind; ++p)
        for (int k = 0; k < kHalf; ++k) lagged[p][k] = SONORAIL_PAIR(y(p * kAhead + k), y(p * kAhead + kHalf + k));
    int turn = 0;
    TPair previousLast = lagged[kPassesBehind - 1][kHalf - 1], previousBefore = lagged[kPassesBehind - 1][kHalf - 2];
    // The inputs before the pass, in the high lanes; the shelf's as the pass reads them.
    const TLanes rescale = {65536.0f, 65536.0f, 1.0f, 1.0f};
    TPair xLast = SONORAIL_PAIR(x1 * rescale, x1 * rescale), xBefore = SONORAIL_PAIR(x2 * rescale, x2 * rescale);
#undef SONORAIL_PAIR
    TPair squares[kHalf]{};
    // Frames 0, 1 | 4, 5 and 2, 3 | 6, 7 of the pass, each 16-bit sample at the top of a
    // 32-bit lane.
    TShorts early, late;
    auto pass = [&]() __attribute__((always_inline)) {
        TPair* older = lagged[turn];
        const TPair frontHalf = __builtin_convertvector(reinterpret_cast<TInts>(early), TPair);
        const TPair backHalf = __builtin_convertvector(reinterpret_cast<TInts>(late), TPair);
        // Each frame beside the shelf's output kBehind frames back.
        TPair x[kHalf];
        x[0] = __builtin_shufflevector(frontHalf, older[0], 0, 1, 8, 9, 4, 5, 12, 13);
        x[1] = __builtin_shufflevector(frontHalf, older[1], 2, 3, 8, 9, 6, 7, 12, 13);
        x[2] = __builtin_shufflevector(backHalf, older[2], 0, 1, 8, 9, 4, 5, 12, 13);
        x[3] = __builtin_shufflevector(backHalf, older[3], 2, 3, 8, 9, 6, 7, 12, 13);
        // Each half's two inputs before it.
        const TPair xm1 = __builtin_shufflevector(xLast, x[kHalf - 1], 4, 5, 6, 7, 8, 9, 10, 11);
        const TPair xm2 = __builtin_shufflevector(xBefore, x[kHalf - 2], 4, 5, 6, 7, 8, 9, 10, 11);
        TPair z[kHalf];
        z[0] = pb2 * xm2 + pb1 * xm1 + pb0 * x[0];
        z[1] = (pb2 * xm1 + pb1 * x[0] + pb0 * x[1]) - pa1 * z[0];
#pragma GCC unroll 4
        for (int k = 2; k < kHalf; ++k)
            z[k] = ((pb2 * x[k - 2] + pb1 * x[k - 1] + pb0 * x[k]) - pa2 * z[k - 2]) - pa1 * z[k - 1];
        // The outputs before the pass in both halves, then the first half's last two finished.
        const TPair y1 = __builtin_shufflevector(previousLast, previousLast, 4, 5, 6, 7, 4, 5, 6, 7);
        const TPair y2 = __builtin_shufflevector(previousBefore, previousBefore, 4, 5, 6, 7, 4, 5, 6, 7);
        const TPair ends = __builtin_shufflevector(z[kHalf - 1], z[kHalf - 2], 0, 1, 2, 3, 8, 9, 10, 11);
        const TPair firstEnds = (ends + endsBefore * y2) + endsLast * y1;
        // Each half's own two outputs before it.
        const TPair lastOut = __builtin_shufflevector(y1, firstEnds, 0, 1, 2, 3, 8, 9, 10, 11);
        const TPair beforeOut = __builtin_shufflevector(y2, firstEnds, 0, 1, 2, 3, 12, 13, 14, 15);
        TPair now[kHalf];
#pragma GCC unroll 4
        for (int k = 0; k < kHalf; ++k) {
            now[k] = (z[k] + before[k] * beforeOut) + last[k] * lastOut;
            squares[k] += now[k] * now[k];
        }
#pragma GCC unroll 4
        for (int k = 0; k < kHalf; ++k) older[k] = now[k];
        turn = turn + 1 == kPassesBehind ? 0 : turn + 1;
        previousLast = now[kHalf - 1];
        previousBefore = now[kHalf - 2];
        xLast = x[kHalf - 1];
        xBefore = x[kHalf - 2];
    };
    if (stereo) {
        const TShorts none{};
        for (; i + kAhead <= count; i += kAhead) {
            TShorts all;
            std::memcpy(&all, frames + i * 2, sizeof all);
            early = __builtin_shufflevector(none, all, 0, 16, 0, 17, 0, 18, 0, 19, 0, 24, 0, 25, 0, 26, 0, 27);
            late = __builtin_shufflevector(none, all, 0, 20, 0, 21, 0, 22, 0, 23, 0, 28, 0, 29, 0, 30, 0, 31);
            pass();
        }
    } else {
        using TEight = int16_t __attribute__((vector_size(16)));
        const TEight none{};
        for (; i + kAhead <= count; i += kAhead) {
            TEight all;
            std::memcpy(&all, frames + i, sizeof all);
            early = __builtin_shufflevector(none, all, 0, 8, 0, 0, 0, 9, 0, 0, 0, 12, 0, 0, 0, 13, 0, 0);
            late = __builtin_shufflevector(none, all, 0, 10, 0, 0, 0, 11, 0, 0, 0, 14, 0, 0, 0, 15, 0, 0);
            pass();
        }
    }
    for (int p = 0; p < kPassesBehind; ++p)
        for (int k = 0; k < kHalf; ++k) {
            const TPair& two = lagged[(turn + p) % kPassesBehind][k];
            y(p * kAhead + k) = __builtin_shufflevector(two, two, 0, 1, 2, 3);
            y(p * kAhead + kHalf + k) = __builtin_shufflevector(two, two, 4, 5, 6, 7);
        }
    x1 = __builtin_shufflevector(xLast, xLast, 4, 5, 6, 7) * unscale;
    x2 = __builtin_shufflevector(xBefore, xBefore, 4, 5, 6, 7) * unscale;
    const TPair total = (squares[0] + squares[1]) + (squares[2] + squares[3]);
    stepSum += (static_cast<double>(total[2]) + static_cast<double>(total[3])) +
               (static_cast<double>(total[6]) + static_cast<double>(total[7]));
    in1 = x1;
    in2 = x2;
    return i;
}
#endif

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
