// The arithmetic of the 3D scene, without OpenGL: block colours, ring segments and blocks,
// and where the glider is placed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/Game.h"
#include "game/GliderPlacement.h"
#include "game/RingGeometry.h"
#include "game/RingPath.h"
#include "tests/fakes/RideFolder.h"

namespace {

// Used by angleOf to turn atan2's radians into degrees.
constexpr double kPi = 3.14159265358979323846;

TEST(BlockColour, ChannelsAreWrappedBytesOfSinCosTan) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float v;
        int red, green, blue;  // bytes
    };
    const Case cases[] = {
        {0.0f, 0, 255, 0},          // t = 0
        {0.001f, 214, 137, 141},    // t = 1: tan 1.557 gives 397, wrapped to 141
        {0.0011075f, 228, 113, 254},  // |tan t| just above 2: 510 wraps to 254
        {0.03f, 251, 39, 97},       // tan 30 = -6.405: 1633 wraps to 97
        {0.5f, 119, 225, 134},      // t = 500, the value is not clamped for the colour
        {inf, 0, 0, 0},             // nothing converts: every channel 0
        {nan, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        const EngineColour colour = CGame::blockColour(c.v);
        // Exact equality: the channel must be the byte divided by 255 in float, bit for bit.
        EXPECT_EQ(colour.red, static_cast<float>(c.red) / 255.0f);
        EXPECT_EQ(colour.green, static_cast<float>(c.green) / 255.0f);
        EXPECT_EQ(colour.blue, static_cast<float>(c.blue) / 255.0f);
        EXPECT_EQ(colour.alpha, 1.0f);
    }
}

// blockColourChannel takes the raw value. The sign is dropped, so -2.0 gives 510, which wraps to
// 254 just as 2.0 does. Values whose product with 255 leaves the int64 range give 0, and so does
// NaN.
TEST(BlockColour, TangentBeyondTheInt64RangeGivesZero) {
    EXPECT_EQ(blockColourChannel(2.0), 254.0f / 255.0f);
    EXPECT_EQ(blockColourChannel(-2.0), 254.0f / 255.0f);
    EXPECT_EQ(blockColourChannel(1e17), 0.0f);   // 2.55e19 > 2^63
    EXPECT_EQ(blockColourChannel(-1e300), 0.0f);
    EXPECT_EQ(blockColourChannel(std::nan("")), 0.0f);
}

// Angle in degrees of a corner, 0..360.
double angleOf(const float (&corner)[3]) {
    // atan2 answers in -180..180, and negatives are shifted by 360. The -1e-3 margin keeps a
    // corner sitting at 0 degrees with a tiny negative rounding error near 0 instead of near 360.
    double a = std::atan2(corner[1], corner[0]) * 180.0 / kPi;
    return a < -1e-3 ? a + 360.0 : a;
}
double radiusOf(const float (&corner)[3]) { return std::hypot(corner[0], corner[1]); }

// Compares two angles in degrees modulo 360.
void expectAngle(double actual, double expected) {
    // Adding 720 keeps the fmod argument non-negative for differences down to -720. Folding
    // anything above 180 then turns 359.99999 versus 0 into -0.00001.
    double diff = std::fmod(actual - expected + 720.0, 360.0);
    if (diff > 180.0) diff -= 360.0;
    EXPECT_NEAR(diff, 0.0, 1e-4) << actual << " vs " << expected;
}

// A fine ring has 40 segments, one every 9 degrees. A coarse ring has 20, one every 18 degrees,
// yet each still spans only 9, leaving a gap. Segment i starts at (i + phase) times the step: for
// a coarse ring with phase 1, segment 2 starts at 54 and ends at 63.
TEST(RingGeometry, SegmentsSpanNineDegreesAtTheirPlaces) {
    struct Case {
        bool coarse;
        float phase;
        int count;
        double degreesPerSegment;
    };
    const Case cases[] = {{false, 0, 40, 9}, {false, 1, 40, 9}, {true, 0, 20, 18}, {true, 1, 20, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.coarse ? "coarse" : "fine") << " phase " << c.phase);
        TRingSegment segments[kRingSegmentsMax];
        ASSERT_EQ(computeRingSegments(segments, nullptr, c.phase, c.coarse, false), c.count);
        for (int i = 0; i < c.count; ++i) {
            SCOPED_TRACE(i);
            const TRingSegment& s = segments[i];
            const double a0 = (i + c.phase) * c.degreesPerSegment;
            expectAngle(angleOf(s.tube[0]), a0);
            expectAngle(angleOf(s.tube[1]), a0 + 9);
            expectAngle(angleOf(s.tube[2]), a0 + 9);
            expectAngle(angleOf(s.tube[3]), a0);
            // Every tube corner lies on radius 3. Corners 0 and 1 sit at z 0.25 and corners 2 and
            // 3 at -0.25.
            for (const auto& corner : s.tube) EXPECT_NEAR(radiusOf(corner), 3.0, 1e-6);
            EXPECT_EQ(s.tube[0][2], 0.25f);
            EXPECT_EQ(s.tube[1][2], 0.25f);
            EXPECT_EQ(s.tube[2][2], -0.25f);
            EXPECT_EQ(s.tube[3][2], -0.25f);
            // Without band values the ring is a bare tube: no block, colour never computed.
            EXPECT_FALSE(s.showBlock);
            EXPECT_EQ(s.colour.red, 1.0f);
            EXPECT_EQ(s.colour.green, 1.0f);
            EXPECT_EQ(s.colour.blue, 1.0f);
        }
    }
}

// Segment i reads bands[i + 2]. Its block runs from radius 3 inward to 3 - 75 * value, with the
// value capped at 0.035. For example, 0.01 gives 3 - 0.75 = 2.25, and 0.02 gives 1.5. A block is
// shown only when the value is strictly above 0.0075.
TEST(RingGeometry, BlocksReachInFromTheTubeByTheirBandValue) {
    std::vector<float> bands(50, 0.0f);
    bands[2] = 0.5f;     // segment 0: clamped to 0.035, inner radius 0.375
    bands[3] = 0.01f;    // segment 1: inner radius 2.25
    bands[4] = 0.0075f;  // segment 2: at the threshold, not drawn
    bands[5] = std::nextafter(0.0075f, 1.0f);  // segment 3: just above it
    bands[41] = 0.02f;   // segment 39: a fine ring's last
    // Bands 0, 1 and 42 fall outside the 2..41 that a fine ring reads, so they must not change the
    // count of shown blocks.
    bands[0] = bands[1] = bands[42] = 0.02f;  // read by no segment
    struct Expect {
        int segment;
        bool shown;
        double inner;
    };
    const Expect expected[] = {{0, true, 0.375}, {1, true, 2.25}, {2, false, 3 - 75 * 0.0075},
                               {3, true, 3 - 75 * 0.0075}, {4, false, 3}, {39, true, 1.5}};
    TRingSegment segments[kRingSegmentsMax];
    ASSERT_EQ(computeRingSegments(segments, bands.data(), 0.0f, false, false), 40);
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.segment);
        const TRingSegment& s = segments[e.segment];
        EXPECT_EQ(s.showBlock, e.shown);
        EXPECT_NEAR(radiusOf(s.block[0]), 3.0, 1e-6);
        EXPECT_NEAR(radiusOf(s.block[1]), 3.0, 1e-6);
        // Corners 0 and 1 are the outer edge at radius 3, and corners 2 and 3 are the inner edge,
        // all at z 0.
        EXPECT_NEAR(radiusOf(s.block[2]), e.inner, 1e-6);
        EXPECT_NEAR(radiusOf(s.block[3]), e.inner, 1e-6);
        expectAngle(angleOf(s.block[0]), e.segment * 9.0);
        expectAngle(angleOf(s.block[1]), e.segment * 9.0 + 9);
        expectAngle(angleOf(s.block[2]), e.segment * 9.0 + 9);
        expectAngle(angleOf(s.block[3]), e.segment * 9.0);
        for (const auto& corner : s.block) EXPECT_EQ(corner[2], 0.0f);
        // The segment's colour is blockColour of its own band, whether or not the block is shown.
        const EngineColour colour = CGame::blockColour(bands[e.segment + 2]);
        EXPECT_EQ(s.colour.red, colour.red);
        EXPECT_EQ(s.colour.green, colour.green);
        EXPECT_EQ(s.colour.blue, colour.blue);
    }
    // Exactly 0.375 for 0.5: 3 - 75 * 0.035.
    EXPECT_EQ(static_cast<float>(radiusOf(segments[0].block[3])), 0.375f);
    int shown = 0;
    for (int i = 0; i < 40; ++i) shown += segments[i].showBlock;
    // Only segments 0, 1, 3 and 39 pass the threshold.
    EXPECT_EQ(shown, 4);

    // A coarse ring reads bands 2..21 only.
    TRingSegment coarse[kRingSegmentsMax];
    std::vector<float> high(50, 0.0f);
    // Both values lie past band 21, so a coarse ring shows no block even though they are far above
    // the threshold.
    high[22] = high[41] = 0.5f;
    ASSERT_EQ(computeRingSegments(coarse, high.data(), 0.0f, true, false), 20);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(coarse[i].showBlock) << i;
}

// With the last argument true, every segment shows a block. A zero band gives an inner radius of
// 3, a block with no depth. Segment 2 is skipped because it reads bands[4].
TEST(RingGeometry, ForcedBlocksShowEvenAtZero) {
    std::vector<float> bands(50, 0.0f);
    bands[4] = 0.0075f;
    TRingSegment segments[kRingSegmentsMax];
    ASSERT_EQ(computeRingSegments(segments, bands.data(), 0.0f, true, true), 20);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(segments[i].showBlock);
        if (i != 2) {
            EXPECT_NEAR(radiusOf(segments[i].block[2]), 3.0, 1e-6);  // a zero band: radius 3
        }
    }
}

// The folder is empty, so the ride's constructor returns at once with ringSerial 31. history is a
// fresh TRideHistory of the test's own, passed to placeGlider directly.
class GliderPlacement : public ::testing::Test {
protected:
    RideFolder folder;                 // an empty folder: no engine, so the ride returns at once
    CGame ride{0, false, "song.mp3"};  // with only its construction values
    TRideHistory history;

    // Puts 32 rings at z 0, -1, ..., -31. The rings from i = 4 on lie below -3.5, which makes 28
    // of them.
    void seed() {
        ride.trekRings.clear();
        for (int i = 0; i < 32; ++i) {
            TTrekRing r{};
            r.dataRef = -1;
            r.z = -static_cast<float>(i);
            ride.trekRings.push_back(r);
        }
    }
};

// With one centre stored and the other 24 slots zero, the mean is the centre divided by 25. The
// glider sits 2.75 from that mean along playerAngle, so at 90 degrees the offset goes into y, and
// at 0 degrees in the next test into x.
TEST_F(GliderPlacement, FirstFrameUsesOneTwentyFifthOfTheCentre) {
    seed();  // 28 rings below -3.5: the centre of serial 31 - 28 = 3
    ride.playerAngle = 90;
    const TGliderPlacement at = placeGlider(ride, history);
    EXPECT_EQ(history.centreHistoryX[0], ringPathX(3));
    EXPECT_EQ(history.centreHistoryY[0], ringPathY(3));
    EXPECT_EQ(history.centreHistoryCursor, 1u);
    EXPECT_NEAR(at.x, ringPathX(3) / 25.0, 1e-6);
    EXPECT_NEAR(at.y, 2.75 + ringPathY(3) / 25.0, 1e-6);
    EXPECT_EQ(at.z, -3.5f);
}

TEST_F(GliderPlacement, RingAtExactlyMinus3Point5IsNotAhead) {
    TTrekRing r{};
    r.dataRef = -1;
    ride.trekRings.clear();
    for (float z : {-3.5f, std::nextafter(-3.5f, -4.0f), -10.0f, 0.0f}) {
        r.z = z;
        ride.trekRings.push_back(r);
    }
    ride.ringSerial = 40;
    placeGlider(ride, history);
    EXPECT_EQ(history.centreHistoryX[0], ringPathX(38));
}

// The cursor writes slot 24 and wraps to 0. The mean is (24 * 1 + ringPathX(3)) / 25, that is, the
// sum times 0.04. After 25 more frames every slot holds ringPathX(3), so the mean equals it.
TEST_F(GliderPlacement, MeanOfTheLast25CentresThisOneIncluded) {
    seed();
    ride.playerAngle = 0;
    for (float& v : history.centreHistoryX) v = 1.0f;  // what an earlier ride left
    history.centreHistoryCursor = 24;
    const TGliderPlacement at = placeGlider(ride, history);
    EXPECT_EQ(history.centreHistoryCursor, 0u);
    EXPECT_EQ(history.centreHistoryX[24], ringPathX(3));
    EXPECT_NEAR(at.x, 2.75 + (24.0 + ringPathX(3)) * 0.04, 1e-5);
    for (int frame = 0; frame < 25; ++frame) placeGlider(ride, history);
    const TGliderPlacement settled = placeGlider(ride, history);
    EXPECT_NEAR(settled.x, 2.75 + ringPathX(3), 1e-5);
    EXPECT_NEAR(settled.y, ringPathY(3), 1e-5);
}

}  // namespace
