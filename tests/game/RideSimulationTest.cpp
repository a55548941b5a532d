// The process procedure, tick by tick: steering, pick-ups and hits, pause, the rings made from
// the music, motion, loudness and the following of the playback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "game/RingPath.h"
#include "tests/game/RideTicks.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class RideSimulation : public RideTicks {
protected:
    // Audio calls made from now on.
    size_t mark() const { return audioScript().calls.size(); }
    static std::vector<std::string> audioSince(size_t from) {
        const auto& calls = audioScript().calls;
        return {calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end()};
    }
    static size_t plays(const char* sound) {
        return engineRecord().count(std::string("play data.zip|") + sound + " 0");
    }
};

TEST_F(RideSimulation, SteeringWrapsOnceEachWayAndKeeps0And360Apart) {
    struct Case {
        float start;  // NAN: the ride's own starting value, -90
        std::vector<uint32_t> keys;
        float expected;
    };
    const Case cases[] = {
        {6, {kLeft}, 0},        {0, {kLeft}, 354},   {354, {kRight}, 360}, {360, {kRight}, 6},
        {0, {}, 0},             {360, {}, 360},      {120, {kLeft, kRight}, 120},
        {NAN, {}, 270},         {NAN, {kLeft}, 264}, {NAN, {kRight}, 276},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " keys " << c.keys.size() << " -> " << c.expected);
        engineRecord().calls.clear();
        float seen = -1;
        ride({{c.keys,
               [&](CGame& g) {
                   if (!std::isnan(c.start)) g.playerAngle = c.start;
               },
               [&](CGame& g) { seen = g.playerAngle; }}});
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(RideSimulation, StarIsCollectedOnlyStrictlyWithin12Degrees) {
    struct Case {
        float star;
        float player;
        bool collected;
    };
    const Case cases[] = {
        {355, 348, true}, {355, 354, true}, {355, 360, true}, {355, 0, false},  {355, 6, false},
        {3, 0, true},     {3, 6, true},     {3, 12, true},    {3, 354, false},  {3, 360, false},
        {18, 6, false},   {18, 12, true},   {18, 18, true},   {18, 24, true},   {18, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "star " << c.star << " glider " << c.player);
        engineRecord().calls.clear();
        bool starLeft = true;
        int32_t score = 0;
        ride({{{},
               [&](CGame& g) {
                   g.trekRings = {starRing(c.star, 1)};
                   g.playerAngle = c.player;
               },
               [&](CGame& g) {
                   starLeft = g.trekRings[0].hasStar;
                   score = g.score;
               }}});
        EXPECT_EQ(starLeft, !c.collected);
        EXPECT_EQ(score, c.collected ? 50 : 0);
        EXPECT_EQ(plays("ding.wav"), c.collected ? 1u : 0u);
    }
}

TEST_F(RideSimulation, WallSegmentHitsStrictlyWithin10DegreesOfItsStartAngle) {
    const float justAbove = std::nextafter(0.0075f, 1.0f);
    struct Case {
        const char* what;
        int band;       // the one blocked band
        float value;
        float phase;
        bool coarse;
        float player;
        bool hit;
    };
    const Case cases[] = {
        // Fine ring, segment j = 2 reads band 4 and starts at 18 degrees.
        {"fine j2", 4, 0.01f, 0, false, 6, false},   {"fine j2", 4, 0.01f, 0, false, 12, true},
        {"fine j2", 4, 0.01f, 0, false, 18, true},   {"fine j2", 4, 0.01f, 0, false, 24, true},
        {"fine j2", 4, 0.01f, 0, false, 30, false},
        // Band 2 belongs to segment 0 at 0 degrees, not to segment 2.
        {"band 2", 2, 0.01f, 0, false, 0, true},     {"band 2", 2, 0.01f, 0, false, 18, false},
        // The threshold is strict.
        {"threshold", 4, 0.0075f, 0, false, 18, false}, {"threshold", 4, justAbove, 0, false, 18, true},
        // Phase 1: segment 39 at exactly 360 stays 360.
        {"phase 1", 41, 0.01f, 1, false, 354, true}, {"phase 1", 41, 0.01f, 1, false, 360, true},
        {"phase 1", 41, 0.01f, 1, false, 0, false},
        // Phase 2: segment 39 at 369 is brought back to 9.
        {"phase 2", 41, 0.01f, 2, false, 0, true},   {"phase 2", 41, 0.01f, 2, false, 6, true},
        {"phase 2", 41, 0.01f, 2, false, 12, true},  {"phase 2", 41, 0.01f, 2, false, 18, true},
        {"phase 2", 41, 0.01f, 2, false, 24, false}, {"phase 2", 41, 0.01f, 2, false, 354, false},
        // Coarse ring: 18 degrees per segment, so j = 2 starts at 36.
        {"coarse j2", 4, 0.01f, 0, true, 30, true},  {"coarse j2", 4, 0.01f, 0, true, 42, true},
        {"coarse j2", 4, 0.01f, 0, true, 24, false}, {"coarse j2", 4, 0.01f, 0, true, 18, false},
        // A coarse ring reads bands 2..21 only.
        {"coarse band 22", 22, 0.01f, 0, true, 354, false}, {"coarse band 22", 22, 0.01f, 0, true, 360, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " glider " << c.player);
        engineRecord().calls.clear();
        int32_t score = 0, timer = 0, combo = -1;
        uint8_t colour = 0;
        ride({{{},
               [&](CGame& g) {
                   g.trekData = {snapshot({c.band}, c.value)};
                   g.trekRings = {wallRing(0, c.phase, c.coarse)};
                   g.playerAngle = c.player;
                   g.combo = 3;
                   g.comboColour = 1;
               },
               [&](CGame& g) {
                   score = g.score;
                   timer = g.hitTimer;
                   combo = g.combo;
                   colour = g.comboColour;
               }}});
        EXPECT_EQ(score, c.hit ? -100 : 0);
        EXPECT_EQ(timer, c.hit ? 49 : -1);
        EXPECT_EQ(combo, c.hit ? 0 : 3);
        EXPECT_EQ(colour, c.hit ? 5 : 1);
        EXPECT_EQ(plays("bang.wav"), c.hit ? 1u : 0u);
    }
}

TEST_F(RideSimulation, CombosPayAtTheRateOfTheRunAndAHitEndsTheRun) {
    struct Step {
        int kind;  // 0 red, 1 green star; 9 a wall; -1 nothing at the glider
        int32_t score;
        int32_t combo;
        uint8_t colour;
    };
    std::vector<Step> steps = {{0, 50, 0, 0}, {0, 100, 1, 0}, {0, 200, 2, 0}, {1, 350, 0, 1},
                               {1, 400, 1, 1}, {0, 500, 0, 0}, {0, 550, 1, 0}, {0, 650, 2, 0},
                               {9, 550, 0, 5}};
    // Immune from the tick after the hit for 50 ticks, then the next red star pays 50 again.
    for (int i = 0; i < 50; ++i) steps.push_back({-1, 550, 0, 5});
    steps.push_back({0, 600, 0, 0});

    std::vector<Tick> ticks;
    for (const Step& s : steps)
        ticks.push_back({{},
                         [s](CGame& g) {
                             g.trekData = {snapshot({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                                     19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                                     34, 35, 36, 37, 38, 39, 40, 41})};
                             g.playerAngle = 90;
                             if (s.kind == 9) g.trekRings = {wallRing(0, 0, false)};
                             else if (s.kind >= 0) g.trekRings = {starRing(90, static_cast<uint8_t>(s.kind))};
                             else g.trekRings.clear();
                         },
                         [s](CGame& g) {
                             EXPECT_EQ(g.score, s.score);
                             EXPECT_EQ(g.combo, s.combo);
                             EXPECT_EQ(g.comboColour, s.colour);
                         }});
    auto finished = ride(ticks);
    EXPECT_EQ(finished->frameCounter, steps.size());
    EXPECT_EQ(plays("ding.wav"), 9u);
    EXPECT_EQ(plays("bang.wav"), 1u);
}

TEST_F(RideSimulation, ImmunityCoversExactlyTheFiftyTicksAfterAHit) {
    // A closed wall right under the glider in every tick: hits in tick 0 and tick 51 only.
    std::vector<Tick> ticks;
    for (uint32_t t = 0; t <= 52; ++t)
        ticks.push_back({{},
                         [](CGame& g) {
                             g.trekData = {snapshot({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                                     19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                                     34, 35, 36, 37, 38, 39, 40, 41})};
                             g.trekRings = {wallRing(0, 0, false), starRing(90, 0, -3.2f)};
                             g.playerAngle = 90;
                         },
                         [t](CGame& g) {
                             SCOPED_TRACE(t);
                             const int32_t timer = t == 0 ? 49 : t <= 50 ? 49 - static_cast<int32_t>(t) : 100 - static_cast<int32_t>(t);
                             EXPECT_EQ(g.hitTimer, timer);
                             EXPECT_EQ(g.score, t < 51 ? -100 : -200);
                             // The star on the farther ring is never collected: the hit on the
                             // nearer ring comes first in every tick that is not immune.
                             EXPECT_TRUE(g.trekRings[1].hasStar);
                         }});
    ride(ticks);
    EXPECT_EQ(plays("bang.wav"), 2u);
    EXPECT_EQ(plays("ding.wav"), 0u);
}

TEST_F(RideSimulation, TwoSegmentsInReachCostOnceAndRingsGoNearestIndexFirst) {
    // Segments 2 and 3 (18 and 27 degrees) both reach a glider at 24.
    int32_t score = 0;
    ride({{{},
           [](CGame& g) {
               g.trekData = {snapshot({4, 5})};
               g.trekRings = {wallRing(0, 0, false)};
               g.playerAngle = 24;
           },
           [&](CGame& g) { score = g.score; }}});
    EXPECT_EQ(score, -100);
    EXPECT_EQ(plays("bang.wav"), 1u);

    // A star on the first ring is taken before the wall on the second one hits.
    engineRecord().calls.clear();
    bool starLeft = true;
    ride({{{},
           [](CGame& g) {
               g.trekData = {snapshot({4})};
               g.trekRings = {starRing(18, 2, -3.2f), wallRing(0, 0, false, -3.7f)};
               g.playerAngle = 18;
           },
           [&](CGame& g) {
               score = g.score;
               starLeft = g.trekRings[0].hasStar;
           }}});
    EXPECT_EQ(score, -50);
    EXPECT_FALSE(starLeft);
}

TEST_F(RideSimulation, OnlyRingsStrictlyBetweenMinus4AndMinus3TakePart) {
    const float depths[] = {-4.0f, -3.0f, std::nextafter(-4.0f, 0.0f), std::nextafter(-3.0f, -4.0f)};
    const bool takesPart[] = {false, false, true, true};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(depths[i]);
        int32_t score = 0;
        ride({{{}, [&](CGame& g) { g.trekRings = {starRing(90, 0, depths[i])}; g.playerAngle = 90; },
               [&](CGame& g) { score = g.score; }}});
        EXPECT_EQ(score, takesPart[i] ? 50 : 0);
    }
}

TEST_F(RideSimulation, EscapePausesAndFreezesEverythingButPaused) {
    std::vector<TTrekRing> ringsBefore;
    const float* bandsBefore = nullptr;
    uint32_t framesBefore = 0;
    float speedBefore = 0, angleBefore = 0;
    TRideHistory historyBefore;
    size_t from = 0;
    song.playSpectrum.fill(0.02f);
    auto finished = ride({
        {{kLeft}, nullptr, nullptr},
        {{kEscape, kLeft},
         [&](CGame& g) {
             ringsBefore = g.trekRings;
             bandsBefore = g.bands.get();
             framesBefore = g.frameCounter;
             speedBefore = g.speed;
             angleBefore = g.playerAngle;
             historyBefore = rideHistory();
             from = mark();
         },
         [&](CGame& g) {
             EXPECT_TRUE(g.paused);
             EXPECT_THAT(audioSince(from), ElementsAre("audioIsActive 1", "audioPause 1"));
             EXPECT_EQ(g.frameCounter, framesBefore);
             EXPECT_EQ(g.bands.get(), bandsBefore);
             EXPECT_EQ(g.speed, speedBefore);
             EXPECT_EQ(g.playerAngle, angleBefore);
             EXPECT_EQ(rideHistory().loudnessHistoryCursor, historyBefore.loudnessHistoryCursor);
             ASSERT_EQ(g.trekRings.size(), ringsBefore.size());
             for (size_t i = 0; i < ringsBefore.size(); ++i) EXPECT_EQ(g.trekRings[i].z, ringsBefore[i].z);
         }},
    });
    EXPECT_EQ(engineRecord().count("quit"), 0u);
}

TEST_F(RideSimulation, PauseScreenKeys) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint32_t>> keys;  // per tick
        std::vector<std::string> lastTickAudio;   // audio calls of the last tick
        bool paused;
        bool quits;
        uint32_t frames;
    };
    const Case cases[] = {
        {"escape then enter", {{kEscape}, {kEnter}}, {}, true, true, 0},
        {"escape then space", {{kEscape}, {kSpace}}, {"audioPlay 1 0"}, false, false, 0},
        {"escape and space together", {{kEscape, kSpace}}, {"audioIsActive 1", "audioPause 1", "audioPlay 1 0"},
         false, false, 0},
        {"escape and enter together", {{kEscape, kEnter}}, {"audioIsActive 1", "audioPause 1"}, true, true, 0},
        {"escape held while paused", {{kEscape}, {kEscape}}, {"audioPause 1"}, true, false, 0},
        {"paused, space and enter: enter wins", {{kEscape}, {kSpace, kEnter}}, {}, true, true, 0},
        {"paused, then nothing", {{kEscape}, {}}, {}, true, false, 0},
        {"enter alone while running", {{kEnter}}, {}, false, false, 1},
        {"space alone while running", {{kSpace}}, {}, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engineRecord().calls.clear();
        audioScript().calls.clear();
        std::vector<Tick> ticks;
        size_t from = 0;
        for (size_t t = 0; t < c.keys.size(); ++t) ticks.push_back({c.keys[t], [&](CGame&) { from = mark(); }, nullptr});
        auto finished = ride(ticks);
        std::vector<std::string> audio = audioSince(from);
        if (c.frames > 0) {
            // A running tick: only look at the pause and play calls.
            std::erase_if(audio, [](const std::string& s) { return s.rfind("audioPause", 0) && s.rfind("audioPlay", 0); });
        } else {
            std::erase_if(audio, [](const std::string& s) { return s == "audioShutdown"; });
        }
        EXPECT_EQ(audio, c.lastTickAudio);
        EXPECT_EQ(finished->paused, c.paused);
        EXPECT_EQ(engineRecord().count("quit"), c.quits ? 1u : 0u);
        EXPECT_EQ(finished->frameCounter, c.frames);
    }
}

TEST_F(RideSimulation, FinishedMusicIsNoticedOnlyWhenNotPaused) {
    size_t from = 0;
    auto finished = ride({
        {{kEscape}, nullptr, nullptr},
        {{}, [&](CGame&) { song.playing = false; from = mark(); }, nullptr},  // paused: not asked
        {{kSpace}, nullptr, nullptr},
        {{}, nullptr, nullptr},  // running again: the music is over
        {{}, nullptr, nullptr},
    });
    EXPECT_EQ(engineRecord().count("process called"), 4u);
    EXPECT_EQ(engineRecord().count("quit"), 1u);
    const auto audio = audioSince(from);
    EXPECT_THAT(audio, ElementsAre("audioPlay 1 0", "audioIsActive 1", "audioShutdown"));
    EXPECT_EQ(finished->frameCounter, 0u);
}

TEST_F(RideSimulation, EndOfMusicQuitsAndChangesNothingElse) {
    std::vector<TTrekRing> ringsBefore;
    size_t from = 0;
    uint32_t framesBefore = 0;
    auto finished = ride({
        {{}, nullptr, nullptr},
        {{kLeft},
         [&](CGame& g) {
             song.playing = false;
             ringsBefore = g.trekRings;
             framesBefore = g.frameCounter;
             from = mark();
         },
         nullptr},
    });
    EXPECT_THAT(audioSince(from), ElementsAre("audioIsActive 1", "audioShutdown"));
    EXPECT_EQ(engineRecord().count("quit"), 1u);
    EXPECT_EQ(finished->frameCounter, framesBefore);
    EXPECT_EQ(finished->playerAngle, 270.0f);
    ASSERT_EQ(finished->trekRings.size(), ringsBefore.size());
    for (size_t i = 0; i < ringsBefore.size(); ++i) EXPECT_EQ(finished->trekRings[i].z, ringsBefore[i].z);
}

TEST_F(RideSimulation, NewRingTakesWallsOrAStarFromTheLevelOfTheSnapshotReached) {
    enum Expect { Walls, Star, Bare };
    struct Case {
        uint32_t level;
        int wallsAt;  // index of a seeded ring given walls beforehand, -1 none
        Expect expect;
        uint8_t colour;
        float angle;
    };
    const Case cases[] = {
        {1234, -1, Star, 1, 154}, {1235, -1, Walls, 0, 0}, {1235, 31, Bare, 0, 0}, {1235, 30, Bare, 0, 0},
        {1230, -1, Walls, 0, 0},  {1230, 31, Star, 0, 150}, {1230, 30, Star, 0, 150}, {1231, -1, Bare, 0, 0},
        {1235, 29, Walls, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " walls at " << c.wallsAt);
        TTrekRing made{};
        float step = 0;
        uint32_t serial = 0;
        ride({{{},
               [&](CGame& g) {
                   g.trekData = {snapshot({}, 0, c.level)};
                   g.frameCounter = 7;
                   // As if the ticks before had run: this one's place is no step on from theirs.
                   rideHistory().lastPlayPosition = g.tickPlace(7);
                   g.trekRings[0].z = 0.2f;   // passes 0.25 in this tick
                   g.trekRings[0].coarse = true;
                   if (c.wallsAt >= 0) g.trekRings[c.wallsAt].dataRef = 0;
               },
               [&](CGame& g) {
                   made = g.trekRings.back();
                   step = static_cast<float>(g.speed * 2.0 / 3.0 + 0.1);
                   serial = g.ringSerial;
               }}});
        EXPECT_EQ(made.dataRef, c.expect == Walls ? 0 : -1);
        EXPECT_EQ(made.phase, c.expect == Walls ? static_cast<float>(7 * 0.2) : 0.0f);
        EXPECT_EQ(made.hasStar, c.expect == Star);
        if (c.expect == Star) {
            EXPECT_EQ(made.starColour, c.colour);
            EXPECT_EQ(made.starAngle, c.angle);
        }
        EXPECT_TRUE(made.coarse);
        EXPECT_EQ(made.x, ringPathX(31));
        EXPECT_EQ(made.y, ringPathY(31));
        EXPECT_EQ(made.z, -31.0f + step);
        EXPECT_EQ(serial, 32u);
    }
}

TEST_F(RideSimulation, RingsMoveByTwoThirdsOfSpeedPlusATenthAndTheOneMovingDownWaits) {
    // The last ride's loudness is still in the history: 24 slots of 3 and the new silent one.
    for (float& v : rideHistory().loudnessHistory) v = 3.0f;
    std::vector<float> before, after;
    float speed = 0;
    ride({{{},
           [&](CGame& g) {
               g.trekRings[0].z = 0.2f;
               g.trekRings[1].z = 0.2f;  // both would pass 0.25
               for (const TTrekRing& r : g.trekRings) before.push_back(r.z);
           },
           [&](CGame& g) {
               for (const TTrekRing& r : g.trekRings) after.push_back(r.z);
               speed = g.speed;
           }}});
    EXPECT_EQ(speed, static_cast<float>(0.04 * 72.0));
    const double step = 2.0 / 3.0 * 2.88 + 0.1;
    ASSERT_EQ(after.size(), 32u);
    EXPECT_EQ(after[0], 0.2f);  // moved down into place 0 and not moved in this tick
    for (size_t i = 1; i < 31; ++i) EXPECT_NEAR(after[i], before[i + 1] + step, 1e-5) << i;
    EXPECT_NEAR(after[31], -31.0 + step, 1e-5);
}

TEST_F(RideSimulation, LoudnessCountsBand8AndBands20To49) {
    struct Case {
        int band;
        bool counts;
    };
    const Case cases[] = {{7, false}, {8, true}, {9, false}, {19, false}, {20, true}, {35, true}, {49, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band);
        rideHistory() = TRideHistory{};
        song.playSpectrum.fill(0.0f);
        for (int bin = c.band * 20; bin < c.band * 20 + 20; ++bin) song.playSpectrum[bin] = 0.5f;
        float loudness = -1, band = 0, speed = 0;
        ride({{{}, nullptr, [&](CGame& g) {
                   loudness = rideHistory().loudnessHistory[0];
                   band = g.bands[c.band];
                   speed = g.speed;
               }}});
        EXPECT_EQ(loudness, c.counts ? 10.0f * band : 0.0f);
        EXPECT_EQ(speed, static_cast<float>(0.04 * loudness));
        EXPECT_EQ(rideHistory().loudnessHistoryCursor, 1u);
    }
}

TEST_F(RideSimulation, LoudnessHistoryIsARingOf25) {
    rideHistory().loudnessHistoryCursor = 24;
    for (float& v : rideHistory().loudnessHistory) v = 1.0f;
    ride({{{}, nullptr, [](CGame& g) {
               EXPECT_EQ(rideHistory().loudnessHistory[24], 0.0f);
               EXPECT_EQ(rideHistory().loudnessHistoryCursor, 0u);
               EXPECT_EQ(g.speed, static_cast<float>(0.04 * 24.0));
           }}});
}

// Each tick of the ride reads the song at its own place, one chunk on from the tick before,
// whatever the playing position says when it runs.
TEST_F(RideSimulation, EachTickReadsTheSongAtItsOwnPlace) {
    song.chunkBytes = 100;
    const uint64_t positions[] = {0, 37, 5000, 50, 5000, 5000};
    std::vector<Tick> ticks;
    for (uint64_t p : positions) ticks.push_back({{}, [&, p](CGame&) { song.playPosition = p; }, nullptr});
    song.playSpectrum.fill(0.0f);
    ride(ticks);
    // The third tick finds the music 50 ticks ahead and rides them all; the ride then keeps
    // its place, ahead of a position that went back.
    ASSERT_EQ(song.placesAsked.size(), 2u + 49u + 3u);
    for (size_t t = 0; t < song.placesAsked.size(); ++t) EXPECT_EQ(song.placesAsked[t], 100 * t) << t;
}

// The following of the playback against a song like a real one: a byte is a millisecond of
// music, chunk 33, a level reading 20 and a spectrum fetch 46, so snapshots are taken at 40,
// 106, 172, ..., 66 apart, and the playing position after t ms played is t rounded down to a
// multiple of 66. The snapshots carry stars and walls, the spectrum moves the rings on, and the
// player steers by the song's ticks, so a ride shows any tick that went astray.
class FollowingPlayback : public RideSimulation {
protected:
    static constexpr uint64_t kStep = 66;

    struct TickAt {
        uint64_t played;    // ms of music played when the engine's tick runs
        uint32_t key = 0;   // held during the tick, 0 none
    };

    // What a ride has become after some of its ticks.
    struct State {
        uint32_t frameCounter, dataIndex, ringSerial;
        int32_t score, combo, hitTimer;
        float speed, playerAngle;
        std::vector<std::tuple<int32_t, bool, float, bool, float>> rings;
        bool operator==(const State&) const = default;
    };
    static State stateOf(const CGame& g) {
        State s{g.frameCounter, g.dataIndex, g.ringSerial, g.score, g.combo, g.hitTimer, g.speed, g.playerAngle, {}};
        for (const TTrekRing& r : g.trekRings) s.rings.emplace_back(r.dataRef, r.hasStar, r.starAngle, r.coarse, r.z);
        return s;
    }

    void steppedSong(uint32_t snapshots) {
        rideHistory() = TRideHistory{};
        song = ScriptedSong{};
        song.chunkBytes = 33;
        song.bytesPerLevel = 20;
        song.bytesPerFft = 46;
        song.decodeLength = kStep * snapshots + 20;  // the fetch after the last snapshot drains it
        song.playSpectrum.fill(0.004f);
        song.install();
        steering = [](const CGame& g, uint32_t code) {
            const uint32_t phase = g.frameCounter % 24;
            return (code == kLeft && phase < 7) || (code == kRight && phase >= 12 && phase < 15);
        };
    }

    // One ride of these engine ticks; the ride's state after each, and the places its ticks read.
    std::vector<State> follow(const std::vector<TickAt>& at) {
        std::vector<State> seen;
        std::vector<Tick> ticks;
        for (const TickAt& t : at)
            ticks.push_back({t.key ? std::vector<uint32_t>{t.key} : std::vector<uint32_t>{},
                             [this, t](CGame&) { song.playPosition = t.played / kStep * kStep; },
                             [&seen](CGame& g) { seen.push_back(stateOf(g)); }});
        ride(ticks);
        return seen;
    }

    static std::vector<TickAt> onTime(uint64_t from, int count) {
        std::vector<TickAt> ticks;
        for (int i = 0; i < count; ++i) ticks.push_back({from + 33 * static_cast<uint64_t>(i)});
        return ticks;
    }
};

TEST_F(FollowingPlayback, LateTicksRideTheSameSong) {
    steppedSong(80);
    const std::vector<State> reference = follow(onTime(5, 140));
    ASSERT_EQ(reference.back().frameCounter, 140u);
    EXPECT_GE(reference.back().dataIndex, 60u) << "the ride did not get through the song";
    EXPECT_NE(reference.back().score, 0) << "nothing to tell rides apart by";
    // On time, snapshot k is due from the tick whose place is k spacings on: every other tick.
    for (size_t t = 0; t < 40; ++t) EXPECT_EQ(reference[t].dataIndex, t / 2) << t;

    auto with = [](std::vector<TickAt> ticks, std::initializer_list<TickAt> more) {
        ticks.insert(ticks.end(), more.begin(), more.end());
        return ticks;
    };
    struct Case {
        const char* what;
        std::vector<TickAt> ticks;
    };
    // The tick due at 104 runs at 200, the two the engine owes with it at once.
    std::vector<TickAt> lateByTwo = with(onTime(5, 3), {{200}, {200}, {200}});
    for (const TickAt& t : onTime(203, 119)) lateByTwo.push_back(t);
    // A 200 ms stall before the tick due at 137: five owed ticks, one frame, two more.
    std::vector<TickAt> stall = with(onTime(5, 4), {{337}, {337}, {337}, {337}, {337}, {338}, {338}});
    for (const TickAt& t : onTime(368, 114)) stall.push_back(t);
    // The music ran on 2 s while the machine stood still, and its loop dropped the ticks it owed.
    std::vector<TickAt> jump = with(onTime(5, 10), {});
    for (const TickAt& t : onTime(2000, 50)) jump.push_back(t);
    // Escape at 104, three ticks on the pause screen, Space; what was handed to the device
    // plays out meanwhile, so the music goes on from 134.
    std::vector<TickAt> pause = with(onTime(5, 3), {{104, kEscape}, {104}, {104}, {104}, {104, kSpace}});
    for (const TickAt& t : onTime(134, 123)) pause.push_back(t);
    // Each tick up to 32 ms late, at random.
    std::mt19937 random(15);
    std::vector<TickAt> jitter;
    for (uint64_t i = 0; i < 125; ++i) jitter.push_back({5 + 33 * i + random() % 33});
    const Case cases[] = {{"late by two steps", lateByTwo}, {"a 200 ms stall", stall}, {"2 s of music ahead", jump},
                          {"pause", pause}, {"jitter", jitter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steppedSong(80);
        const std::vector<State> seen = follow(c.ticks);
        ASSERT_FALSE(seen.empty());
        for (const State& s : seen) {
            ASSERT_GE(s.frameCounter, 1u);
            ASSERT_LE(s.frameCounter, reference.size());
            ASSERT_EQ(s, reference[s.frameCounter - 1]) << "tick " << s.frameCounter;
        }
        EXPECT_GE(seen.back().frameCounter, 100u);
        // The song's ticks each read the spectrum once, at their own place, in order.
        for (size_t t = 0; t < song.placesAsked.size(); ++t) ASSERT_EQ(song.placesAsked[t], 33 * t) << t;
    }
}

// A later ride in the same run: its first tick sees a place below the one the last ride left
// and moves on one snapshot, and stays that step ahead, as it always did.
TEST_F(FollowingPlayback, ALaterRideStaysOneStepAhead) {
    steppedSong(12);
    rideHistory().lastPlayPosition = 123456;
    const std::vector<State> seen = follow(onTime(5, 6));
    std::vector<uint32_t> indices;
    for (const State& s : seen) indices.push_back(s.dataIndex);
    EXPECT_EQ(indices, (std::vector<uint32_t>{1, 1, 2, 2, 3, 3}));
}

TEST_F(RideSimulation, SecondRideStartsFromWhatTheFirstLeft) {
    song.chunkBytes = 100;
    song.playPosition = 0;
    rideHistory().lastPlayPosition = 123456;  // where the previous ride stopped
    for (float& v : rideHistory().loudnessHistory) v = 2.0f;
    ride({{{}, nullptr, [](CGame& g) {
               EXPECT_EQ(g.dataIndex, 1u);
               EXPECT_EQ(g.speed, static_cast<float>(0.04 * 48.0));
           }}});
}

TEST_F(RideSimulation, PastTheLastSnapshotNewRingsAreBare) {
    // Three star snapshots 150 bytes apart, a tick 100 on from the one before, every tick one
    // ring recycled: the rings made up to the last snapshot get stars, later ones nothing.
    song.chunkBytes = 100;
    const uint32_t expected[] = {0, 0, 1, 2, 2, 3};
    std::vector<Tick> ticks;
    for (uint32_t t = 0; t < 6; ++t)
        ticks.push_back({{},
                         [t](CGame& g) {
                             if (t == 0) {
                                 g.trekData = {snapshot({}, 0, 1234), snapshot({}, 0, 1234), snapshot({}, 0, 1234)};
                                 g.trekDataPositions = {40, 190, 340};
                             }
                             g.trekRings[0].z = 0.2f;
                         },
                         [t, &expected](CGame& g) {
                             SCOPED_TRACE(t);
                             EXPECT_EQ(g.dataIndex, expected[t]);
                             EXPECT_EQ(g.trekRings.back().hasStar, expected[t] < 3);
                             EXPECT_EQ(g.trekRings.back().dataRef, -1);
                         }});
    ride(ticks);
}

TEST_F(RideSimulation, WithoutSnapshotsTheRideRunsOnBareRings) {
    song.decodeLength = 0;  // nothing decoded, the music still plays
    song.chunkBytes = 100;
    std::vector<Tick> ticks;
    for (uint32_t t = 0; t < 5; ++t)
        ticks.push_back({{},
                         [&, t](CGame& g) {
                             song.playPosition = 100 * t;
                             g.trekRings[0].z = 0.2f;
                             // A wall ring pointing past the (empty) snapshots, under the glider.
                             g.trekRings[3] = wallRing(0, 0, false);
                             g.playerAngle = 0;
                         },
                         [](CGame& g) {
                             EXPECT_TRUE(g.trekData.empty());
                             EXPECT_FALSE(g.trekRings.back().hasStar);
                             EXPECT_EQ(g.trekRings.back().dataRef, -1);
                             EXPECT_EQ(g.score, 0);
                         }});
    auto finished = ride(ticks);
    EXPECT_EQ(finished->dataIndex, 0u);  // no snapshot spacing to step by, nothing to read
    EXPECT_EQ(finished->ringSerial, 36u);
}

}  // namespace
