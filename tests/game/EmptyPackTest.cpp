// A pack with nothing in it: every resource comes back null and the ride still runs, playing
// and drawing nothing that is missing.
#include <gtest/gtest.h>

#include "tests/game/RideTicks.h"

namespace {

class EmptyPack : public RideTicks {};

TEST_F(EmptyPack, RideRunsWithEveryResourceNull) {
    engineRecord().emptyPack = true;
    song.decodeLength = 10000;
    song.playSpectrum.fill(0.01f);
    auto finished = ride({
        {{kLeft},
         [](CGame& g) {
             g.playerAngle = 90;
             g.trekRings[3] = starRing(90, 0);  // a pick-up: would play ding
         },
         nullptr},
        {{kRight},
         [](CGame& g) {
             g.trekData[0].bandValues[4] = 0.5f;
             g.trekRings[3] = wallRing(0, 0, false);  // a hit: would play bang
             g.playerAngle = 18;
         },
         nullptr},
        {{}, nullptr, nullptr},
        {{kEscape}, nullptr, nullptr},
        {{}, nullptr, nullptr},
    });
    EXPECT_EQ(engineRecord().starting("load ").size(), 6u);
    EXPECT_EQ(finished->font, nullptr);
    EXPECT_EQ(finished->meshGlider, nullptr);
    EXPECT_EQ(finished->texSurface, nullptr);
    EXPECT_EQ(finished->texStar, nullptr);
    EXPECT_EQ(finished->sndBang, nullptr);
    EXPECT_EQ(finished->sndDing, nullptr);
    EXPECT_EQ(finished->score, 50 - 100);
    EXPECT_TRUE(engineRecord().starting("play ").empty());
    EXPECT_EQ(engineRecord().count("process called"), 5u);
    EXPECT_EQ(engineRecord().count("render called"), 5u);
    EXPECT_EQ(engineRecord().count("free called"), 1u);
}

}  // namespace
