// The ride levels: where each level puts its block threshold for a song, and what a ride at a
// level other than Standard does with it and with its immunity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game/RideLevel.h"
#include "game/RingGeometry.h"
#include "tests/game/RideTicks.h"
#include "tests/game/WallSeeker.h"

namespace {

// A snapshot that could make a wall ring (level word 5), its bands from..to at `value`.
TTrekData wallSnapshot(float value, int from = 2, int to = 41, uint32_t level = 5) {
    TTrekData d{};
    for (int band = from; band <= to; ++band) d.bandValues[band] = value;
    d.level = level;
    return d;
}

float thresholdOf(const std::vector<TTrekData>& song, TRideLevel level) {
    return rideLevelBlockThreshold(song.data(), song.size(), level);
}

// The i-th loudest of the 20 snapshots that show a block at Standard, and of the 14 quieter ones.
float loud(int i) { return 0.0172f - 0.0005f * static_cast<float>(i); }
float quiet(int i) { return 0.0072f - 0.0002f * static_cast<float>(i); }

// Twenty snapshots that show a block at Standard (0.0172 .. 0.0077) and fourteen quieter ones
// (0.0072 .. 0.0046), shuffled: each counts as a coarse and a fine ring alike, so every one
// weighs 4, 80 in all at Standard.
std::vector<TTrekData> gradedSong() {
    std::vector<TTrekData> song;
    for (int i = 0; i < 20; ++i) song.push_back(wallSnapshot(loud(i)));
    for (int i = 0; i < 14; ++i) song.push_back(wallSnapshot(quiet(i)));
    std::shuffle(song.begin(), song.end(), std::mt19937(3));
    return song;
}

TEST(RideLevelThreshold, LouderRingsKeepTheirBlocksFirst) {
    struct Case {
        const char* what;
        std::vector<TTrekData> song;
        TRideLevel level;
        float expected;
    };
    std::vector<TTrekData> notWalls = gradedSong();
    for (int i = 0; i < 6; ++i) notWalls.push_back(wallSnapshot(0.05f, 2, 41, 7));  // never a wall ring
    // 40 of weight at Standard, 36 of it in one tie.
    std::vector<TTrekData> tied(9, wallSnapshot(0.01f));
    tied.push_back(wallSnapshot(0.009f));
    tied.insert(tied.end(), 10, wallSnapshot(0.005f));
    const Case cases[] = {
        // Relaxed keeps the 9 loudest (36 of 80), Intense adds the 10 loudest of the quieter ones
        // (120); each threshold is the loudest value that goes.
        {"graded, Relaxed", gradedSong(), TRideLevel::Relaxed, loud(9)},
        {"graded, Intense", gradedSong(), TRideLevel::Intense, quiet(10)},
        {"graded, Standard", gradedSong(), TRideLevel::Standard, 0.0075f},
        // Snapshots that can never make a wall ring weigh nothing, however loud.
        {"loud non-wall snapshots", notWalls, TRideLevel::Relaxed, loud(9)},
        // A coarse ring weighs 3, a fine one 1: the one loud fine-only ring and the coarse 0.012
        // ring make 5 of 9, nearer Relaxed's 4.05 than 1 of 9 is.
        {"coarse and fine",
         {wallSnapshot(0.02f, 22, 41), wallSnapshot(0.012f, 2, 21), wallSnapshot(0.009f, 2, 21)},
         TRideLevel::Relaxed, 0.009f},
        // Equal rings stay or go together; as far from the target either way (36 or none for
        // Relaxed's 18, 40 or 80 for Intense's 60), they go the level's way: out at Relaxed, in
        // at Intense.
        {"ties, Relaxed", tied, TRideLevel::Relaxed, 0.01f},
        {"ties, Intense", tied, TRideLevel::Intense, kIntenseBlockFloor},
        // Not enough quieter rings for half as many again: Intense stops at its floor.
        {"floor", {wallSnapshot(0.01f), wallSnapshot(0.001f), wallSnapshot(0.0039f)}, TRideLevel::Intense,
         kIntenseBlockFloor},
        // No block at Standard, nothing to keep or to add to.
        {"silent, Relaxed", std::vector<TTrekData>(50, wallSnapshot(0.0f)), TRideLevel::Relaxed, 0.0075f},
        {"silent, Intense", std::vector<TTrekData>(50, wallSnapshot(0.0f)), TRideLevel::Intense, 0.0075f},
        {"quiet, Intense", std::vector<TTrekData>(50, wallSnapshot(0.006f)), TRideLevel::Intense, 0.0075f},
        {"NaN bands", std::vector<TTrekData>(5, wallSnapshot(std::numeric_limits<float>::quiet_NaN())),
         TRideLevel::Intense, 0.0075f},
        {"empty, Relaxed", {}, TRideLevel::Relaxed, 0.0075f},
        {"empty, Intense", {}, TRideLevel::Intense, 0.0075f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(thresholdOf(c.song, c.level), c.expected);
    }
    EXPECT_EQ(rideLevelBlockThreshold(nullptr, 0, TRideLevel::Relaxed), 0.0075f);
}

// Whatever the song, the levels keep their order, Standard is the usual threshold, and Relaxed and
// Intense keep their shares of Standard's wall rings.
TEST(RideLevelThreshold, RandomSongsKeepTheLevelsInOrder) {
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::lognormal_distribution<float> band(std::log(0.005f), 0.3f + 0.1f * static_cast<float>(round % 8));
        std::vector<TTrekData> song(2000);
        for (TTrekData& s : song) {
            for (float& v : s.bandValues) v = band(random);
            s.level = random() % 20;
        }
        const float relaxed = thresholdOf(song, TRideLevel::Relaxed), intense = thresholdOf(song, TRideLevel::Intense);
        EXPECT_EQ(thresholdOf(song, TRideLevel::Standard), kBlockThreshold);
        EXPECT_GE(relaxed, kBlockThreshold);
        EXPECT_LE(intense, kBlockThreshold);
        EXPECT_GE(intense, kIntenseBlockFloor);
        // The weighted rings each keeps, as the threshold's own count has them.
        const auto kept = [&](float threshold) {
            double weight = 0.0;
            for (const TTrekData& s : song) {
                if (s.level % 5 != 0) continue;
                const float* b = s.bandValues;
                weight += 3.0 * (*std::max_element(b + 2, b + 22) > threshold);
                weight += 1.0 * (*std::max_element(b + 2, b + 42) > threshold);
            }
            return weight;
        };
        const double standard = kept(kBlockThreshold);
        ASSERT_GT(standard, 0.0);
        EXPECT_NEAR(kept(relaxed) / standard, kRelaxedBlockShare, 0.02);
        if (intense > kIntenseBlockFloor) {
            EXPECT_NEAR(kept(intense) / standard, kIntenseBlockShare, 0.02);
        }
        // One song, one threshold: a copy in another order gives the same.
        std::vector<TTrekData> shuffled = song;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        EXPECT_EQ(thresholdOf(shuffled, TRideLevel::Relaxed), relaxed);
        EXPECT_EQ(thresholdOf(shuffled, TRideLevel::Intense), intense);
    }
}

TEST(RideLevelImmunity, LongerWhenRelaxedShorterWhenIntense) {
    EXPECT_EQ(rideLevelImmunityTicks(TRideLevel::Standard), 50);
    EXPECT_GT(rideLevelImmunityTicks(TRideLevel::Relaxed), 50);
    EXPECT_LT(rideLevelImmunityTicks(TRideLevel::Intense), 50);
}

class RideLevelRide : public RideTicks {
protected:
    void TearDown() override { rideOptions() = TRideOptions{}; }
    static size_t plays(const char* sound) {
        return engineRecord().count(std::string("play data.zip|") + sound + " 0");
    }
    // The scripted song's analysis gives snapshot k bands at 0.0005 (k % 30), every level word a
    // multiple of 5: a level reading and a fetch are 80 bytes, a snapshot every 120.
    void scriptSong(size_t snapshots) {
        song.decodeLength = snapshots * 120;
        song.levelOfReading = [](uint32_t reading) { return 5 * reading; };
        song.decodeSpectrum = [](uint32_t fetch, int) { return 0.0005f * static_cast<float>(fetch % 30); };
    }
};

// init works the threshold out from the song it analysed, the same every time, and logs it.
TEST_F(RideLevelRide, InitSetsTheLevelsRulesFromTheAnalysedSong) {
    scriptSong(90);
    for (TRideLevel level : kRideLevels) {
        SCOPED_TRACE(rideLevelName(level));
        std::vector<float> thresholds;
        for (int again = 0; again < 2; ++again) {
            engineRecord().reset();
            audioScript().reset();
            song = ScriptedSong{};
            scriptSong(90);
            song.install();
            engineRecord().recordDrawing = false;
            rideOptions().level = level;
            float seen = 0.0f;
            int32_t immunity = 0;
            auto finished = ride({{{}, nullptr, [&](CGame& g) {
                                       seen = g.blockThreshold;
                                       immunity = g.immunityTicks;
                                   }}});
            ASSERT_EQ(finished->trekData.size(), 90u);
            EXPECT_EQ(seen, thresholdOf(finished->trekData, level));
            EXPECT_EQ(immunity, rideLevelImmunityTicks(level));
            thresholds.push_back(seen);
            const auto logged = std::count_if(engineRecord().calls.begin(), engineRecord().calls.end(),
                                              [](const std::string& call) {
                                                  return call.rfind("log 1 Game ", 0) == 0 &&
                                                         call.find(" Ride level: ") != std::string::npos;
                                              });
            EXPECT_EQ(logged, level == TRideLevel::Standard ? 0 : 1);
        }
        EXPECT_EQ(thresholds[0], thresholds[1]);
        if (level == TRideLevel::Relaxed) {
            EXPECT_GT(thresholds[0], kBlockThreshold);
        }
        if (level == TRideLevel::Intense) {
            EXPECT_LT(thresholds[0], kBlockThreshold);
        }
    }
}

// A closed wall under the glider at every tick and a star just beyond it: a hit, then the level's
// immunity with neither hit nor pick-up, then the next hit.
TEST_F(RideLevelRide, AHitGivesTheLevelsImmunity) {
    for (TRideLevel level : kRideLevels) {
        SCOPED_TRACE(rideLevelName(level));
        engineRecord().calls.clear();
        rideOptions().level = level;
        const int32_t immunity = rideLevelImmunityTicks(level);
        std::vector<Tick> ticks;
        for (int32_t t = 0; t <= immunity + 2; ++t)
            ticks.push_back({{},
                             [](CGame& g) {
                                 g.trekData = {wallSnapshot(0.02f)};
                                 g.trekRings = {wallRing(0, 0, false), starRing(90, 0, -3.2f)};
                                 g.playerAngle = 90;
                             },
                             [t, immunity](CGame& g) {
                                 SCOPED_TRACE(t);
                                 const int32_t timer = t <= immunity ? immunity - 1 - t : 2 * immunity - t;
                                 EXPECT_EQ(g.hitTimer, timer);
                                 EXPECT_EQ(g.score, t <= immunity ? -100 : -200);
                                 EXPECT_TRUE(g.trekRings[1].hasStar);
                             }});
        ride(ticks);
        EXPECT_EQ(plays("bang.wav"), 2u);
        EXPECT_EQ(plays("ding.wav"), 0u);
    }
}

// What hits is what is drawn: at a ride's own threshold, a glider over each segment of a ring of
// blocks in no order is hit exactly where computeRingSegments shows a block.
TEST_F(RideLevelRide, TheGliderHitsExactlyTheBlocksDrawn) {
    for (const float threshold : {0.0112f, 0.0075f, 0.0051f}) {
        for (const bool coarse : {false, true}) {
            TTrekData blocks = wallSnapshot(0.0f);
            // Values from 0 to 0.012 in no order, on coarse and fine rings alike.
            for (int band = 2; band < 42; ++band) blocks.bandValues[band] = 0.0004f * static_cast<float>(band * 7 % 31);
            TRingSegment segments[kRingSegmentsMax];
            const int count = computeRingSegments(segments, blocks.bandValues, 0.0f, coarse, false, threshold);
            int shown = 0;
            for (int j = 0; j < count; ++j) {
                SCOPED_TRACE(testing::Message() << threshold << (coarse ? " coarse" : " fine") << " segment " << j);
                engineRecord().calls.clear();
                bool hit = false;
                ride({{{},
                       [&](CGame& g) {
                           g.blockThreshold = threshold;
                           g.trekData = {blocks};
                           g.trekRings = {wallRing(0, 0, coarse)};
                           // Inside this segment's reach, past the one before's.
                           g.playerAngle = wallSegmentAngle(g.trekRings[0], j) + 4.0f;
                       },
                       [&](CGame& g) { hit = g.stats.wallsHit > 0; }}});
                // On a fine ring the next segment starts 9 degrees on, so its reach covers the glider too.
                const bool next = !coarse && j + 1 < count && segments[j + 1].showBlock;
                EXPECT_EQ(hit, segments[j].showBlock || next);
                shown += segments[j].showBlock ? 1 : 0;
            }
            EXPECT_GT(shown, 0);
            EXPECT_LT(shown, count);
        }
    }
}

// The hit's red flash (plain and calm) and the "-100" fade over the level's immunity from the
// same start: at each tick they are what Standard shows at the same share of its 50 ticks.
TEST_F(RideLevelRide, TheHitFlashAndPenaltyFadeOverTheLevelsImmunity) {
    // The flash's and the penalty's lines of one paused frame at this hit timer.
    const auto hitLines = [&](TRideLevel level, bool calm, int32_t hitTimer) {
        engineRecord().reset();
        engineRecord().recordDrawing = true;
        rideOptions() = TRideOptions{};
        rideOptions().level = level;
        rideOptions().calmVisuals = calm;
        ride({{{}, [&](CGame& g) {
                   g.paused = true;
                   g.hitTimer = hitTimer;
                   g.score = -100;
               },
               nullptr}});
        std::vector<std::string> lines;
        for (const std::string& call : engineRecord().calls)
            if (call.rfind("drawRect", 0) == 0 || call.rfind("font drawText 352 ", 0) == 0) lines.push_back(call);
        return lines;
    };
    struct Case {
        TRideLevel level;
        int32_t hitTimer;
        int32_t standardTimer;  // where Standard's fade is at the same share of its immunity
    };
    const Case cases[] = {
        {TRideLevel::Relaxed, 75, 50}, {TRideLevel::Relaxed, 74, 49}, {TRideLevel::Relaxed, 30, 20},
        {TRideLevel::Relaxed, 0, 0},   {TRideLevel::Intense, 38, 50}, {TRideLevel::Intense, 19, 25},
        {TRideLevel::Intense, 1, 1},   {TRideLevel::Intense, 0, 0},
    };
    for (const bool calm : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << rideLevelName(c.level) << " at " << c.hitTimer << (calm ? ", calm" : ""));
            const std::vector<std::string> atLevel = hitLines(c.level, calm, c.hitTimer);
            EXPECT_EQ(atLevel.size(), 2u);
            EXPECT_EQ(atLevel, hitLines(TRideLevel::Standard, calm, c.standardTimer));
        }
    }
}

}  // namespace
