// A long analysis: held to its cap (and the ride with it), shown on the loading frame while it
// runs, and stopped there when the player asks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
    std::vector<Tick> ticks(15);
    ticks[0].before = [&](CGame& g) { end = g.musicEndBytes; };
    auto finished = ride(ticks);
    // The snapshot at 960 fetched up to 1000; the next reading, at 1040, is the first past the cap.
    EXPECT_EQ(end, 1040u);
    EXPECT_EQ(song.decodePosition, end) << "the decode channel was read on past the cap";
    EXPECT_THAT(finished->trekDataPositions, ElementsAre(120u, 240u, 360u, 480u, 600u, 720u, 840u, 960u));
    EXPECT_EQ(finished->trekData.size(), 8u);
    // Each tick 100 on: the tick whose place is past the cap (1100) ends the ride, as when the
    // music ends, and rides nothing.
    EXPECT_EQ(engineRecord().count("process called"), 12u);
    EXPECT_EQ(engineRecord().count("quit"), 1u);
    EXPECT_EQ(finished->frameCounter, 11u);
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

// The loading frame is told what is going on and what stops it as the player bound it before
// the engine runs, so its first frame holds them, and told again only when that changes: for a
// song longer than the cap, that only its beginning will be ridden; a controller plugged in
// while the frame shows gets its buttons named from then on.
TEST_F(LongAnalysis, TheLoadingFrameSaysWhatStopsItAndWhenTheCapCutsTheSong) {
    const std::string analysing = "Analysing the music";
    const std::string cap = "Only the first 3 hours will be ridden.";
    struct Case {
        const char* what;
        uint64_t length;  // with the cap at 1500 bytes
        uint32_t pauseKey, pausePad;
        uint32_t controllers;
        int controllerFromCall;  // -1: none comes
        std::vector<std::string> told;  // each setProgressLines, in order
    };
    const TRideControls defaults;
    const Case cases[] = {
        {"defaults, a short song", 900, defaults.keys[kActionPause], kEnginePadStart, 0, -1,
         {analysing + "\nPress \"Escape\" to cancel."}},
        {"length unknown", 0, defaults.keys[kActionPause], kEnginePadStart, 0, -1,
         {analysing + "\nPress \"Escape\" to cancel."}},
        {"a song longer than the cap", 2000, defaults.keys[kActionPause], kEnginePadStart, 0, -1,
         {analysing + "\nPress \"Escape\" to cancel.", analysing + "\nPress \"Escape\" to cancel.\n" + cap}},
        {"pause on P", 900, 0x19, kEnginePadStart, 0, -1, {analysing + "\nPress \"Escape\" or \"P\" to cancel."}},
        {"pause on P and Back, a controller", 2000, 0x19, kEnginePadBack, 1, -1,
         {analysing + "\nPress \"Escape\", \"P\", \"Start\", \"B\" or \"Back\" to cancel.",
          analysing + "\nPress \"Escape\", \"P\", \"Start\", \"B\" or \"Back\" to cancel.\n" + cap}},
        {"a controller plugged in while loading", 900, defaults.keys[kActionPause], kEnginePadStart, 0, 0,
         {analysing + "\nPress \"Escape\" to cancel.", analysing + "\nPress \"Escape\", \"Start\" or \"B\" to cancel."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engineRecord().reset();
        engineRecord().offerProgress = true;
        engineRecord().offerControls = true;
        engineRecord().controllers = c.controllers;
        engineRecord().cancelAt = [&c](uint32_t call) {
            if (static_cast<int>(call) == c.controllerFromCall) engineRecord().controllers = 1;
            return false;
        };
        rideOptions().controls.keys[kActionPause] = c.pauseKey;
        rideOptions().controls.pad[kActionPause] = c.pausePad;
        audioScript().reset();
        song = ScriptedSong{};
        song.decodeLength = 2000;
        song.lengthBytes = c.length;
        song.capBytes = 1500;
        slowDecode(std::chrono::milliseconds(12));
        song.install();
        ride({});
        std::vector<std::string> told;
        for (const std::string& call : engineRecord().starting("setProgressLines "))
            told.push_back(call.substr(std::string("setProgressLines ").size()));
        EXPECT_EQ(told, c.told);
        const auto& calls = engineRecord().calls;
        const auto firstTold = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.rfind("setProgressLines ", 0) == 0;
        });
        EXPECT_LT(firstTold, std::find(calls.begin(), calls.end(), "run")) << "the first frame is drawn without the lines";
        ASSERT_FALSE(engineRecord().progressFractions.empty()) << "no progress frame showed";
    }
    rideOptions() = TRideOptions {};
}

}  // namespace
