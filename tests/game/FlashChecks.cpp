// The flash and pattern checker of bench_flashes on synthetic frame sequences whose answers are
// known: what counts as a flash, a red flash and a stripe pattern, and what stays below.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench/flash/FlashChecker.h"

namespace {

constexpr int kW = 64;
constexpr int kH = 48;
constexpr int kFps = 60;

using TRgb = std::array<uint8_t, 3>;
constexpr TRgb kBlack{0, 0, 0};
constexpr TRgb kWhite{255, 255, 255};

// A frame whose pixels (x, y) take the colour `paint` gives them.
std::vector<uint8_t> frameOf(const std::function<TRgb(int, int)>& paint) {
    std::vector<uint8_t> rgb(static_cast<size_t>(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const TRgb c = paint(x, y);
            for (int i = 0; i < 3; ++i) rgb[(static_cast<size_t>(y) * kW + x) * 3 + i] = c[i];
        }
    return rgb;
}

// The top `share` of the window in `on` and the rest in `base`.
std::function<TRgb(int, int)> area(double share, TRgb on, TRgb base) {
    return [=](int, int y) { return y < share * kH ? on : base; };
}

struct TSequence {
    const char* name;
    std::function<TRgb(int, int)> a;  // the two states taken in turns
    std::function<TRgb(int, int)> b;
    int framesPerState;               // 6: five flashes a second at 60 frames a second
    int general;                      // worst second expected
    int red;
};

TEST(FlashChecker, CountsTheWorstSecondOfToggledSequences) {
    const auto whole = [](TRgb c) { return [=](int, int) { return c; }; };
    const TSequence cases[] = {
        {"full-window black/white at 5 Hz", whole(kBlack), whole(kWhite), 6, 5, 0},
        {"full-window black/white at 2 Hz", whole(kBlack), whole(kWhite), 15, 2, 0},
        {"a change of 0.05 in luminance", whole(kBlack), whole({63, 63, 63}), 6, 0, 0},
        {"black/white over 20 % of the window", area(0.2, kWhite, kBlack), whole(kBlack), 6, 0, 0},
        {"black/white over 30 % of the window", area(0.3, kWhite, kBlack), whole(kBlack), 6, 5, 0},
        {"bright to brighter, both above 0.8", whole({235, 235, 235}), whole(kWhite), 6, 0, 0},
        {"a saturated red veil over black", whole(kBlack), whole({255, 0, 0}), 6, 5, 5},
        {"a red too dark to count as saturated red", whole(kBlack), whole({50, 0, 0}), 6, 0, 0},
        {"a pink veil: a flash, but not a red one", whole({255, 150, 150}), whole(kWhite), 6, 5, 0},
    };
    for (const TSequence& c : cases) {
        CFlashChecker checker(kW, kH, kFps);
        const std::vector<uint8_t> a = frameOf(c.a), b = frameOf(c.b);
        for (int f = 0; f < 3 * kFps; ++f) checker.addFrame((f / c.framesPerState) % 2 == 0 ? a.data() : b.data());
        const TFlashWorst worst = checker.worst();
        EXPECT_EQ(worst.generalFlashes, c.general) << c.name;
        EXPECT_EQ(worst.redFlashes, c.red) << c.name;
    }
}

// A pixel's slow climb is one transition, not one per frame: a fade to white over half a second
// and back, again and again, is one flash a second.
TEST(FlashChecker, AFadeInAndOutIsOneFlashPerCycle) {
    CFlashChecker checker(kW, kH, kFps);
    for (int f = 0; f < 4 * kFps; ++f) {
        const int step = f % 60;
        const int level = step < 30 ? step * 255 / 29 : (59 - step) * 255 / 29;
        const auto v = static_cast<uint8_t>(level);
        const std::vector<uint8_t> frame = frameOf([=](int, int) { return TRgb{v, v, v}; });
        checker.addFrame(frame.data());
    }
    EXPECT_EQ(checker.worst().generalFlashes, 1);
}

// Areas that flash at different moments but at the same rate add up only when they flash together.
TEST(FlashChecker, SmallAreasFlashingTogetherAddUp) {
    CFlashChecker together(kW, kH, kFps), apart(kW, kH, kFps);
    // Two bands of 15 % each: at the top and at the bottom.
    const auto bands = [](bool top, bool bottom) {
        return frameOf([=](int, int y) {
            const bool lit = (top && y < 0.15 * kH) || (bottom && y >= 0.85 * kH);
            return lit ? kWhite : kBlack;
        });
    };
    for (int f = 0; f < 3 * kFps; ++f) {
        const bool on = (f / 6) % 2 == 1;
        const bool late = ((f + 3) / 6) % 2 == 1;  // half a period behind
        together.addFrame(bands(on, on).data());
        apart.addFrame(bands(on, late).data());
    }
    EXPECT_EQ(together.worst().generalFlashes, 5);
    EXPECT_EQ(apart.worst().generalFlashes, 0);
}

struct TPattern {
    const char* name;
    std::function<TRgb(int, int)> paint;
    double least;  // share expected, from least to most
    double most;
};

TEST(FlashChecker, MeasuresTheShareOfRegularHighContrastStripes) {
    const TRgb grey{140, 140, 140};     // luminance 0.26: light
    const TRgb dimGrey{100, 100, 100};  // 0.13: neither light nor dark
    const TPattern cases[] = {
        {"vertical black/white stripes, 4 pixels each", [](int x, int) { return (x / 4) % 2 ? kBlack : kWhite; }, 0.95, 1.0},
        {"horizontal stripes", [](int, int y) { return (y / 3) % 2 ? kBlack : kWhite; }, 0.95, 1.0},
        {"stripes on the left half only", [](int x, int) { return x < kW / 2 && (x / 3) % 2 ? kWhite : kBlack; }, 0.4, 0.55},
        {"four pairs are not a pattern", [](int x, int) { return x < 32 && (x / 4) % 2 ? kWhite : kBlack; }, 0.0, 0.0},
        {"stripes of too little contrast", [=](int x, int) { return (x / 4) % 2 ? dimGrey : grey; }, 0.0, 0.0},
        {"stripes narrowing gradually, as a tunnel's rings", [](int x, int) {
             // Stripe widths 8, 8, 7, 7, 6, 6, 5, 5 ... from the left.
             int edge = 0, k = 0;
             while (edge + std::max(3, 8 - k / 2) <= x) edge += std::max(3, 8 - k++ / 2);
             return k % 2 ? kBlack : kWhite;
         }, 0.9, 1.0},
        {"irregular bars", [](int x, int) {
             static const int edges[] = {0, 2, 10, 11, 30, 33, 35, 50, 52, 64};
             int k = 0;
             while (k + 1 < 10 && edges[k + 1] <= x) ++k;
             return k % 2 ? kBlack : kWhite;
         }, 0.0, 0.0},
        {"a plain window", [](int, int) { return kWhite; }, 0.0, 0.0},
    };
    for (const TPattern& c : cases) {
        const std::vector<uint8_t> frame = frameOf(c.paint);
        const double share = CFlashChecker::stripeShare(frame.data(), kW, kH);
        EXPECT_GE(share, c.least) << c.name;
        EXPECT_LE(share, c.most) << c.name;
    }
}

}  // namespace
