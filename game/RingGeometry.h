// The arithmetic of a tunnel ring: where each segment's tube quad and wall block go and what
// colour the block is. Kept apart from the OpenGL calls so it can be checked without a context.
#pragma once

#include <cstdint>

#include "external/Engine.h"

constexpr int kRingSegmentsMax = 40;
// A segment shows its wall block when its band value is above this.
constexpr float kBlockThreshold = 0.0075f;
// "Calm visuals" tiles: a cool grey of relative luminance 0.088. White tiles sweeping past the
// viewer over black made the default ride flash up to 16 times a second (bench_flashes); a tile
// this dim differs from the black behind it by less than the 0.1 a flash needs, and its
// contrast with black (2.8:1) is under the 3:1 of a stripe pattern, while the tube still reads.
constexpr EngineColour kCalmTileColour{0.30f, 0.33f, 0.38f, 1.0f};

// One segment of a ring, in the ring's own coordinates (centre at the origin, plane z = 0).
struct TRingSegment {
    EngineColour colour{1.0f, 1.0f, 1.0f, 1.0f};  // of the wall block; alpha unused
    float tube[4][3] = {};   // quad on the tube wall, radius 3, z from +0.25 to -0.25
    float block[4][3] = {};  // wall block reaching inwards from the tube in the plane z = 0
    bool showBlock = false;  // the block is drawn
};

// Fills segments[0 .. n) and returns n: 20 for a coarse ring, 40 otherwise. bandArray (50
// values, or null for a ring without walls) gives segment i the band value i + 2; a block
// shows when forced or when that value is above blockThreshold (the ride level's).
int computeRingSegments(TRingSegment (&segments)[kRingSegmentsMax], const float* bandArray, float phase, bool coarse,
                        bool forceBlocks, float blockThreshold = kBlockThreshold);

// One channel of a block colour: the whole part of |f| * 255 as a byte (wrapping at 256),
// over 255. A value too large for a 64-bit integer (or not a number) gives 0.
float blockColourChannel(double f);
