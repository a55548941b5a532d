// A long analysis: held to its cap (and the ride with it), shown on the loading frame while it
// runs, and stopped there when the player asks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "game/MusicAnalysis.h"
#include "tests/game/RideTicks.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::IsEmpty;

namespace {

class LongAnalysis : public RideTicks {
protected:
    using Clock = std::chrono::steady_clock;

    // Each level reading takes this long on a clock of the test's own, which the ride and the
    // progress record both read, so the analysis lasts long enough to be reported on however
    // fast the machine is.
    void slowDecode(std::chrono::milliseconds perReading) {
        now = Clock::time_point{};
        clock = [this] { return now; };
        engineRecord().progressClock = [this] { return now; };
        song.levelOfReading = [this, perReading](uint32_t reading) {
            now += perReading;
            return 1000 + reading;
        };
    }

    Clock::time_point now{};
};

TEST_F(LongAnalysis, StopsAtTheCapAndTheRideEndsWhereTheAnalysisDid) {
    // Chunk 100, 40 bytes a reading and a fetch: uncapped, snapshots at 120, 240, ... 1920.
    song.decodeLength = 2000;
    song.capBytes = 1000;
    uint64_t end = 0;
    auto finished = ride({
        {{}, [&](CGame& g) { end = g.musicEndBytes; song.playPosition = end - 1; }, nullptr},
        {{}, [&](CGame&) { song.playPosition = end; }, nullptr},
        {{}, nullptr, nullptr},
    });
    // The snapshot at 960 fetched up to 1000; the next reading, at 1040, is the first past the cap.
    EXPECT_EQ(end, 1040u);
    EXPECT_EQ(song.decodePosition, end) << "the decode channel was read on past the cap";
    EXPECT_THAT(finished->trekDataPositions, ElementsAre(120u, 240u, 360u, 480u, 600u, 720u, 840u, 960u));
    EXPECT_EQ(finished->trekData.size(), 8u);
    // One tick short of the end the ride goes on; at the end it stops, as when the music ends.
    EXPECT_EQ(engineRecord().count("process called"), 2u);
    EXPECT_EQ(engineRecord().count("quit"), 1u);
    EXPECT_EQ(finished->frameCounter, 1u);
    EXPECT_EQ(finished->rideEnd(), TRideEnd::Ridden);
}

TEST_F(LongAnalysis, SnapshotsGetRoomAheadButNeverMoreThanTheCapHolds) {
    // Cap 1000 of chunk 100: at most 11 snapshots' room, whatever the reported length says.
    for (uint64_t reported : {uint64_t{0}, uint64_t{2000}, uint64_t{1u} << 40}) {
        SCOPED_TRACE(reported);
        song = ScriptedSong{};
        song.decodeLength = 2000;
        song.capBytes = 1000;
        song.lengthBytes = reported;
        song.install();
        std::vector<TTrekData> snapshots;
        std::vector<uint64_t> positions;
        const TAnalysisOutcome outcome = analyseMusic(snapshots, ScriptedSong::kDecodeStream, 100, &positions);
        EXPECT_EQ(snapshots.size(), 8u);
        EXPECT_GE(outcome.endBytes, 1000u);
        EXPECT_LE(snapshots.capacity(), 11u);
        EXPECT_LE(positions.capacity(), 11u);
        if (reported != 0) {
            EXPECT_EQ(snapshots.capacity(), 11u) << "room made once, ahead";
        }
    }
}

TEST_F(LongAnalysis, ProgressIsShownWhileAnalysingAtMostEvery100Ms) {
    struct Case {
        const char* name;
        uint64_t length;
    };
    for (const Case c : {Case{"length known", 2000}, Case{"length unknown", 0}}) {
        SCOPED_TRACE(c.name);
        engineRecord().reset();
        engineRecord().offerProgress = true;
        audioScript().reset();
        song = ScriptedSong{};
        song.decodeLength = 2000;
        song.lengthBytes = c.length;
        slowDecode(std::chrono::milliseconds(12));  // 33 readings: about 0.4 s
        song.install();
        auto finished = ride({});

        const std::vector<float>& fractions = engineRecord().progressFractions;
        // At the first reading at least 100 ms after the start or the last report: every 9th.
        ASSERT_EQ(fractions.size(), 3u);
        const auto& times = engineRecord().progressTimes;
        ASSERT_EQ(times.size(), 3u);
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_EQ(times[i] - Clock::time_point{}, std::chrono::milliseconds(108 * (i + 1))) << i;
        if (c.length != 0) {
            for (size_t i = 1; i < fractions.size(); ++i) EXPECT_GT(fractions[i], fractions[i - 1]);
            EXPECT_GT(fractions.front(), 0.0f);
            EXPECT_LT(fractions.back(), 1.0f);
        } else {
            EXPECT_THAT(fractions, Each(-1.0f));
        }
        EXPECT_EQ(finished->rideEnd(), TRideEnd::Ridden);
        EXPECT_THAT(audioScript().calls, Contains("audioPlay 1 0"));
    }
}

TEST_F(LongAnalysis, CancelStopsTheAnalysisAndEndsTheRideWithoutMusic) {
    engineRecord().offerProgress = true;
    engineRecord().cancelAt = [](uint32_t call) { return call == 1; };
    song.decodeLength = 2000;
    song.lengthBytes = 2000;
    slowDecode(std::chrono::milliseconds(12));
    audioScript().fingerprint = [](AudioHandle) { return std::string("AQAAAA"); };
    auto finished = ride({{{}, nullptr, nullptr}});

    EXPECT_EQ(engineRecord().progressFractions.size(), 2u);
    EXPECT_LT(song.decodePosition, song.decodeLength) << "the decode channel was read on after the cancel";
    EXPECT_THAT(audioScript().calls, Contains("audioFreeStream 2"));
    EXPECT_THAT(audioScript().starting("audioPlay"), IsEmpty());
    EXPECT_EQ(engineRecord().count("quit"), 1u);
    EXPECT_EQ(engineRecord().count("process called"), 0u);
    EXPECT_EQ(engineRecord().count("free called"), 1u);
    EXPECT_EQ(finished->rideEnd(), TRideEnd::AnalysisCancelled);
    EXPECT_EQ(finished->getScore(), 0);
    EXPECT_FALSE(finished->musicIdentity.known()) << "a part of the song is no identity of it";
}

}  // namespace
