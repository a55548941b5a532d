/*
 * Converts each RGB frame to per-pixel luminance and red quantity, runs both through a TTrack
 * whose step reports pixel transitions, and lets endFrame turn the counts into alternating frame
 * transitions stamped with the frame number. The luminance buffer is then scanned along every row
 * and column for regular stripe patterns, and one covered share is stored per frame. worst() reads
 * these lists afterwards; frames must arrive in order, since worstWindow relies on transition
 * frames rising.
 */
#include "bench/flash/FlashChecker.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Built once on first use: the sRGB curve for every byte. Byte 10 gives c = 0.0392, under 0.04045,
// so 0.0392 / 12.92 = 0.00304; byte 255 gives 1.
const std::array<float, 256>& linearOfByte() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[static_cast<size_t>(i)] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

constexpr double kLight = 0.25;
constexpr double kDark = 0.05;
constexpr int kEdgePixels = 2;     // in-between pixels that may join a light and a dark stripe
constexpr int kLeastPairs = 5;
constexpr double kRegularity = 1.5;
constexpr int kShortestPair = 3;  // pixels: a pair narrower than that is noise, not stripes

struct TStripe {
    bool light;
    int start;  // first pixel along the line
    int end;    // one past the last
};

// Marks on `covered` the pixels of one line (a row or a column: `count` pixels `stride` apart
// from `first`) that lie in a regular run of at least five light-dark pairs.
void markStripes(const std::vector<float>& luminance, size_t first, size_t stride, int count,
                 std::vector<uint8_t>& covered, std::vector<TStripe>& stripes) {
    stripes.clear();
    int between = 0;
    // The line is cut into stripes; a long stretch of neither light nor dark starts afresh
    // (a stripe with start -1 marks the cut).
    for (int k = 0; k < count; ++k) {
        const float l = luminance[first + stride * static_cast<size_t>(k)];
        const bool light = l >= kLight;
        const bool dark = l <= kDark;
        if (!light && !dark) {
            // Only the third in-between pixel of a run pushes the cut (start -1); longer runs add
            // no more.
            if (++between == kEdgePixels + 1) stripes.push_back({false, -1, -1});
            continue;
        }
        // Same kind after at most two in-between pixels extends the stripe, so neighbouring real
        // stripes always alternate light and dark, which the chain loop relies on.
        if (!stripes.empty() && stripes.back().start >= 0 && stripes.back().light == light && between <= kEdgePixels) {
            stripes.back().end = k + 1;
        } else {
            stripes.push_back({light, k, k + 1});
        }
        between = 0;
    }

    auto mark = [&](int from, int to) {
        for (int k = std::max(from, 0); k < std::min(to, count); ++k) covered[first + stride * static_cast<size_t>(k)] = 1;
    };
    // A chain of light stripes, each followed by a dark one and the next light one regularly
    // spaced: its pairs are its periods, and the last light stripe with the dark after it.
    size_t chainFirst = 0;
    int periods = 0, lastPeriod = 0;
    auto close = [&](size_t lastLight) {
        const TStripe& last = stripes[lastLight];
        const bool darkAfter = lastLight + 1 < stripes.size() && stripes[lastLight + 1].start >= 0;
        const int pairs = periods + (darkAfter ? 1 : 0);
        if (pairs >= kLeastPairs) {
            // The final dark stripe counts only up to one period past the last light start: with
            // period 8, the last light at 40 and the dark running to 90, the tail is 48.
            const int tail = darkAfter ? std::min(stripes[lastLight + 1].end, last.start + lastPeriod) : last.end;
            mark(stripes[chainFirst].start, tail);
        }
        periods = 0;
    };
    for (size_t s = 0; s < stripes.size(); ++s) {
        if (stripes[s].start < 0 || !stripes[s].light) continue;
        if (periods == 0) chainFirst = s;
        // A real s+2 is the next light stripe, with the dark s+1 between; 4 light and 4 dark
        // pixels make period 8.
        const bool next = s + 2 < stripes.size() && stripes[s + 1].start >= 0 && stripes[s + 2].start >= 0;
        const int period = next ? stripes[s + 2].start - stripes[s].start : 0;
        const bool regular = next && period >= kShortestPair &&
                             (periods == 0 || (period <= lastPeriod * kRegularity && lastPeriod <= period * kRegularity));
        if (regular) {
            ++periods;
            lastPeriod = period;
            continue;
        }
        // An irregular or last light stripe ends the chain; close marks only when periods plus its
        // dark reach five pairs. Six 4+4 pairs: L0 to L4 count five periods, L5 has no s+2 and
        // closes with its dark, six pairs, marked from L0.
        close(s);
        // This light stripe may begin a chain of its own.
        if (next && period >= kShortestPair) {
            chainFirst = s;
            // The new chain starts with the pair from this stripe to the next light.
            periods = 1;
            lastPeriod = period;
        }
    }
    if (periods > 0) {
        size_t lastLight = stripes.size() - 1;
        while (stripes[lastLight].start < 0 || !stripes[lastLight].light) --lastLight;
        close(lastLight);
    }
}

}  // namespace

// Per-pixel state is sized once here, so every frame must be width x height.
CFlashChecker::CFlashChecker(int width, int height, int framesPerSecond)
    : width(width), height(height), framesPerSecond(framesPerSecond) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (TTrack* track : {&general, &red}) {
        track->extreme.assign(pixels, 0.0f);
        track->direction.assign(pixels, 0);
    }
}

// Rec. 709 weights on linear channels: 0 for black, 1 for white.
double CFlashChecker::luminance(uint8_t r, uint8_t g, uint8_t b) {
    const auto& lin = linearOfByte();
    return 0.2126 * lin[r] + 0.7152 * lin[g] + 0.0722 * lin[b];
}

double CFlashChecker::redQuantity(uint8_t r, uint8_t g, uint8_t b) {
    const auto& lin = linearOfByte();
    const double R = lin[r], G = lin[g], B = lin[b];
    const double sum = R + G + B;
    // Black, or linear red under 80 % of the sum, gives 0. Byte (255, 0, 0) gives 320; (255, 128,
    // 0) has G = 0.216 and a share of 0.82, and gives about 251.
    if (sum <= 0.0 || R / sum < 0.8) return 0.0;
    return std::max(0.0, (R - G - B) * 320.0);
}

// With d = 0 the follow test cannot pass, so only the threshold test moves the pixel. Luminance
// example: e = 0.5 after an up transition; 0.45 leaves e at the peak, then 0.3 is 0.2 down with
// 0.3 under 0.8, so d becomes -1, e becomes 0.3, and -1 is returned.
int CFlashChecker::TTrack::step(size_t i, float value) {
    float& e = extreme[i];
    int8_t& d = direction[i];
    // Still moving the way it last went: the extreme goes along.
    if ((d > 0 && value > e) || (d < 0 && value < e)) {
        e = value;
        return 0;
    }
    const float change = value - e;
    if (std::fabs(change) < threshold || std::min(value, e) >= darkerBelow) return 0;
    d = change > 0 ? 1 : -1;
    e = value;
    return d;
}

void CFlashChecker::TTrack::endFrame(int frame, size_t ups, size_t downs, size_t quarter) {
    const bool up = ups >= quarter;
    const bool down = downs >= quarter;
    auto add = [&](int8_t way) {
        // Repeating the last recorded direction adds nothing, so the list alternates and
        // worstWindow can halve counts into flashes.
        if (way == lastFrameDirection) return;
        lastFrameDirection = way;
        transitions.push_back(frame);
    };
    if (up && down) {
        // Both at once: the one that opposes the last frame transition comes first.
        const int8_t first = lastFrameDirection > 0 ? -1 : 1;
        add(first);
        add(static_cast<int8_t>(-first));
    } else if (up) {
        add(1);
    } else if (down) {
        add(-1);
    }
}

void CFlashChecker::addFrame(const uint8_t* rgb) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<float> lum(pixels);
    size_t generalUps = 0, generalDowns = 0, redUps = 0, redDowns = 0;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        const float l = static_cast<float>(luminance(r, g, b));
        const float q = static_cast<float>(redQuantity(r, g, b));
        lum[i] = l;
        // The first frame only seeds the extremes; direction stays 0.
        if (frameCount == 0) {
            general.extreme[i] = l;
            red.extreme[i] = q;
            continue;
        }
        const int gWay = general.step(i, l);
        generalUps += gWay > 0;
        generalDowns += gWay < 0;
        const int rWay = red.step(i, q);
        redUps += rWay > 0;
        redDowns += rWay < 0;
    }
    // Rounded up: 10 pixels need 3.
    const size_t quarter = (pixels + 3) / 4;
    general.endFrame(frameCount, generalUps, generalDowns, quarter);
    red.endFrame(frameCount, redUps, redDowns, quarter);

    std::vector<uint8_t> covered(pixels, 0);
    std::vector<TStripe> stripes;
    // Rows and columns share one mask, so a pixel in both patterns counts once.
    for (int y = 0; y < height; ++y)
        markStripes(lum, static_cast<size_t>(y) * static_cast<size_t>(width), 1, width, covered, stripes);
    for (int x = 0; x < width; ++x) markStripes(lum, static_cast<size_t>(x), static_cast<size_t>(width), height, covered, stripes);
    stripeShares.push_back(pixels == 0 ? 0.0
                                       : static_cast<double>(std::count(covered.begin(), covered.end(), 1)) /
                                             static_cast<double>(pixels));
    ++frameCount;
}

double CFlashChecker::stripeShare(const uint8_t* rgb, int width, int height) {
    CFlashChecker one(width, height, 1);
    one.addFrame(rgb);
    return one.stripeShares.front();
}

int CFlashChecker::worstWindow(const std::vector<int>& transitions, int window, int* atFrame) {
    int most = 0;
    *atFrame = 0;
    size_t end = 0;
    for (size_t i = 0; i < transitions.size(); ++i) {
        end = std::max(end, i);
        while (end < transitions.size() && transitions[end] < transitions[i] + window) ++end;
        // Window 30, transitions at 10, 12, 20, 25, 41: from 10 the window holds four, 2 flashes;
        // from 12 it also holds four, and the strict > keeps frame 10.
        const int flashes = static_cast<int>(end - i) / 2;
        if (flashes > most) {
            most = flashes;
            *atFrame = transitions[i];
        }
    }
    return most;
}

TFlashWorst CFlashChecker::worst() const {
    TFlashWorst w;
    w.generalFlashes = worstWindow(general.transitions, framesPerSecond, &w.generalAtFrame);
    w.redFlashes = worstWindow(red.transitions, framesPerSecond, &w.redAtFrame);
    for (size_t f = 0; f < stripeShares.size(); ++f)
        if (stripeShares[f] > w.stripeShare) {
            w.stripeShare = stripeShares[f];
            w.stripeAtFrame = static_cast<int>(f);
        }
    return w;
}
