/*
 * Computes where each segment of a tunnel ring goes and how its wall block looks.
 * computeRingSegments steps round the ring 9 degrees per segment and uses corner to turn each
 * angle into points on the tube. For a ring with walls, it also takes each segment's band value to
 * size the block inwards from the tube. The same value gives the block's colour through
 * CGame::blockColour and decides whether the block shows.
 */
#include "game/RingGeometry.h"

#include <cmath>

#include "game/Game.h"

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr float kTubeRadius = 3.0f;
constexpr float kTubeHalfDepth = 0.25f;
constexpr float kBlockCap = 0.035f;
constexpr float kBlockReach = 75.0f;

// Turns a polar point (radius, angle in degrees) into x and y in the plane at depth z, working in
// double and storing floats.
void corner(float (&out)[3], float radius, double degrees, float z) {
    const double radians = degrees * kRadiansPerDegree;
    out[0] = static_cast<float>(radius * std::cos(radians));
    out[1] = static_cast<float>(radius * std::sin(radians));
    out[2] = z;
}

}  // namespace

float blockColourChannel(double f) {
    const double scaled = std::fabs(f) * 255.0;
    // Converting a double beyond the int64 range is undefined, so such values are caught first;
    // they give 0, as the low byte of the x87's out-of-range answer (0x8000000000000000) does.
    if (!(scaled < 9223372036854775808.0)) return 0.0f;
    const int64_t whole = static_cast<int64_t>(scaled);
    return static_cast<float>(whole % 256) / 255.0f;
}

EngineColour CGame::blockColour(float v) {
    // The product is formed in float and then widened. For example, v = 0.002 gives t = 2 radians,
    // so the red channel comes from |sin 2| * 255 = 231.87, which is 231, and 231 / 255 = 0.906.
    const double t = 1000.0f * v;  // radians
    return {blockColourChannel(std::sin(t)), blockColourChannel(std::cos(t)), blockColourChannel(std::tan(t)), 1.0f};
}

int computeRingSegments(TRingSegment (&segments)[kRingSegmentsMax], const float* bandArray, float phase, bool coarse,
                        bool forceBlocks, float blockThreshold) {
    // Every segment spans 9 degrees. Forty fine segments close the circle, while 20 coarse ones
    // two steps apart cover every other arc: coarse i = 3 at phase 0 starts at 6, spanning 54 to
    // 63 degrees.
    const int count = coarse ? 20 : 40;
    const float spacing = coarse ? 2.0f : 1.0f;  // a coarse ring leaves a segment's gap after each dash
    for (int i = 0; i < count; ++i) {
        TRingSegment& segment = segments[i];
        const float start = (static_cast<float>(i) + phase) * spacing;
        const float a0 = start * 9.0f;
        const float a1 = (start + 1.0f) * 9.0f;
        corner(segment.tube[0], kTubeRadius, a0, kTubeHalfDepth);
        corner(segment.tube[1], kTubeRadius, a1, kTubeHalfDepth);
        corner(segment.tube[2], kTubeRadius, a1, -kTubeHalfDepth);
        corner(segment.tube[3], kTubeRadius, a0, -kTubeHalfDepth);
        if (bandArray == nullptr) continue;

        // Segment i reads band value i + 2, so a fine ring reads indices 2 to 41.
        const float v = bandArray[i + 2];
        segment.colour = CGame::blockColour(v);  // from the unclamped value
        // The cap bounds the block's reach at 75 * 0.035 = 2.625 inwards. For example, v = 0.01
        // gives an inner radius of 3 - 0.75 = 2.25.
        const float h = v > kBlockCap ? kBlockCap : v;
        const float inner = kTubeRadius - kBlockReach * h;
        corner(segment.block[0], kTubeRadius, a0, 0.0f);
        corner(segment.block[1], kTubeRadius, a1, 0.0f);
        corner(segment.block[2], inner, a1, 0.0f);
        corner(segment.block[3], inner, a0, 0.0f);
        // Forced blocks show whatever their value, but they still take its colour and height.
        segment.showBlock = forceBlocks || v > blockThreshold;
    }
    return count;
}
