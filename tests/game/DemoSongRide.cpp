// The bundled demo song ridden from start to end by the game's own init and process procedures
// on the real audio library, with the recording engine standing in for the window: what a new
// player meets on a first ride. Stars of all three colours, combos for a player who chases
// them, wall blocks in many places and of many heights, and a hit for one who does not steer.
//
// The music the ride hears is a second decode channel of the same song instead of the playing
// channel, read before each tick as far as the tick's place in the song, so the ride goes on at
// its own pace whatever the machine's speed and ends where the song does. The ride itself reads
// the song at each tick's place, as in any ride.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "game/Game.h"
#include "game/RideHistory.h"
#include "game/RingGeometry.h"
#include "tests/fakes/EngineRecord.h"
#include "tests/fakes/RideFolder.h"
#include "tests/game/StarChaser.h"

namespace {

constexpr uint32_t kEnoughTicks = 3000;  // the whole song, 76.5 s at 33 ms a tick

// What a ride showed the player, gathered tick by tick.
struct TRideSeen {
    uint32_t ticks = 0;
    std::set<int> starColours;      // of the stars the tunnel carried
    std::set<int> collectedColours;
    int starsCollected = 0;
    int hits = 0;
    int bestCombo = 0;
    int wallRings = 0;
    int wallRingsWithBlocks = 0;
    std::set<int> blockedSegments;    // segment numbers that carried a block
    std::set<int> blockSectors;       // 30-degree sectors of the tube where blocks stood
    float lowestBlock = 1.0f, highestBlock = 0.0f;  // band values of the blocks shown
    float slowest = 1e9f, fastest = 0.0f;           // speed, once the tunnel is under way
};

class DemoSongRide : public ::testing::Test {
protected:
    void SetUp() override {
        engineRecord().reset();
        engineRecord().recordDrawing = false;
        engineRecord().ticks = kEnoughTicks;
        rideHistory() = TRideHistory{};
        folder.installEngine(RECORDING_ENGINE);
    }

    // Rides the whole song; `steer` holds Left or Right (or nothing) for the coming tick.
    TRideSeen ride(std::function<uint32_t(const CGame&)> steer) {
        TRideSeen seen;
        AudioHandle heard = 0;
        uint32_t held = 0;
        uint32_t lastSerial = 0;
        int32_t lastScore = 0;
        EngineRecord& record = engineRecord();
        record.keyPressed = [&](uint32_t code) { return code == held; };
        record.beforeTick = [&](uint32_t tick) {
            CGame& game = *static_cast<CGame*>(engineRecord().game);
            if (tick == 0) {
                heard = audioOpenFileStream(0, DEMO_SONG, 0, 0, kAudioDecodeOnly);
                ASSERT_NE(heard, 0u);
                game.musicChannel = heard;
                lastSerial = game.ringSerial;
            }
            while (audioIsActive(heard) && audioPositionBytes(heard, kAudioPositionBytes) < game.tickPlace(game.frameCounter))
                audioLevel(heard);
            held = steer ? steer(game) : 0;
            lastScore = game.score;
        };
        record.afterTick = [&](uint32_t tick) {
            const CGame& game = *static_cast<CGame*>(engineRecord().game);
            seen.ticks = tick + 1;
            if (game.hitTimer == 49) ++seen.hits;
            if (game.score > lastScore) {
                ++seen.starsCollected;
                seen.collectedColours.insert(game.comboColour);
            }
            seen.bestCombo = std::max(seen.bestCombo, game.combo);
            if (tick > 100) {
                seen.slowest = std::min(seen.slowest, game.speed);
                seen.fastest = std::max(seen.fastest, game.speed);
            }
            // The rings made in this tick are the last ones in the list.
            const size_t made = game.ringSerial - lastSerial;
            lastSerial = game.ringSerial;
            for (size_t i = game.trekRings.size() - made; i < game.trekRings.size(); ++i) notice(game, game.trekRings[i], seen);
        };
        game = std::make_unique<CGame>(0, false, DEMO_SONG);
        record.beforeTick = nullptr;
        record.afterTick = nullptr;
        return seen;
    }

    static void notice(const CGame& game, const TTrekRing& ring, TRideSeen& seen) {
        if (ring.hasStar) seen.starColours.insert(ring.starColour);
        const float* walls = game.wallsOf(ring);
        if (walls == nullptr) return;
        ++seen.wallRings;
        TRingSegment segments[kRingSegmentsMax];
        const int count = computeRingSegments(segments, walls, ring.phase, ring.coarse, false);
        bool any = false;
        for (int j = 0; j < count; ++j) {
            if (!segments[j].showBlock) continue;
            any = true;
            seen.blockedSegments.insert(j);
            const double angle = (j + ring.phase) * (ring.coarse ? 18.0 : 9.0);
            seen.blockSectors.insert(static_cast<int>(std::fmod(angle, 360.0) / 30.0));
            seen.lowestBlock = std::min(seen.lowestBlock, walls[j + 2]);
            seen.highestBlock = std::max(seen.highestBlock, walls[j + 2]);
        }
        seen.wallRingsWithBlocks += any ? 1 : 0;
    }

    RideFolder folder;
    std::unique_ptr<CGame> game;
};

TEST_F(DemoSongRide, HandsOffTheWallsComeInEveryShapeAndOneOfThemHits) {
    const TRideSeen seen = ride(nullptr);
    ASSERT_FALSE(game->trekData.empty());
    // The song ran out before the ticks did: it was ridden to its end.
    EXPECT_LT(seen.ticks, kEnoughTicks);
    EXPECT_GT(seen.ticks, game->trekData.size() - 10);
    RecordProperty("wall_rings", seen.wallRings);
    RecordProperty("wall_rings_with_blocks", seen.wallRingsWithBlocks);
    RecordProperty("hits", seen.hits);

    EXPECT_EQ(seen.starColours, (std::set<int>{0, 1, 2}));
    EXPECT_GE(seen.wallRingsWithBlocks, 20);
    EXPECT_GE(seen.blockedSegments.size(), 6u) << "blocks only ever stand in a few segments";
    EXPECT_EQ(seen.blockSectors.size(), 12u) << "some part of the tube never has a block";
    // Block heights run from just over the threshold to twice it and more.
    EXPECT_LT(seen.lowestBlock, 0.009f);
    EXPECT_GT(seen.highestBlock, 0.02f);
    EXPECT_GE(seen.hits, 1) << "a player who never steers is never hit";
    // The drops drive the tunnel much faster than the quiet parts.
    EXPECT_GT(seen.fastest, 3.0f * seen.slowest);
}

TEST_F(DemoSongRide, AStarChaserCollectsEveryColourAndBuildsCombos) {
    const TRideSeen seen = ride(chaseStars);
    RecordProperty("stars_collected", seen.starsCollected);
    RecordProperty("best_combo", seen.bestCombo);
    EXPECT_GE(seen.starsCollected, 15);
    EXPECT_EQ(seen.collectedColours, (std::set<int>{0, 1, 2}));
    EXPECT_GE(seen.bestCombo, 2);
}

}  // namespace
