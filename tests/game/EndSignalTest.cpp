// A signal to end the program (platform/EndRequest.h) during a ride: the ride ends at its next
// tick as the player's quit ends it, score kept; during the analysis it stops like a cancel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/EndRequest.h"
#include "tests/game/RideTicks.h"

using ::testing::Contains;
using ::testing::IsEmpty;

namespace {

class EndSignal : public RideTicks {
protected:
    void SetUp() override {
        RideTicks::SetUp();
        platformForgetEndRequest();
    }
    void TearDown() override { platformForgetEndRequest(); }
};

TEST_F(EndSignal, TheNextTickEndsTheRideWithItsScoreRunningOrPaused) {
    struct Case {
        const char* what;
        std::vector<uint32_t> firstTickKeys;
        bool paused;
    };
    const Case cases[] = {{"running", {}, false}, {"paused", {kEscape}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engineRecord().calls.clear();
        uint32_t framesBefore = 0;
        auto finished = ride({
            {c.firstTickKeys, [](CGame& g) { g.musicChannel = 1; }, nullptr},
            {{}, [&](CGame& g) {
                 g.score = 450;
                 framesBefore = g.frameCounter;
                 platformRequestEnd();
             }, nullptr},
            {{}, [](CGame&) { ADD_FAILURE() << "a tick after the end"; }, nullptr},
        });
        EXPECT_EQ(engineRecord().count("process called"), 2u);
        EXPECT_EQ(engineRecord().count("quit"), 1u);
        EXPECT_EQ(finished->frameCounter, framesBefore) << "the ending tick moved the ride on";
        EXPECT_EQ(finished->paused, c.paused);
        EXPECT_EQ(finished->getScore(), 450);
        EXPECT_EQ(finished->rideEnd(), TRideEnd::Ridden);
        platformForgetEndRequest();
    }
}

TEST_F(EndSignal, DuringTheAnalysisTheRideNeverStartsWithOrWithoutAProgressBar) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* what;
        bool progressBar;
        uint32_t signalAtReading;  // the signal comes just before this level reading
    };
    // 12 ms a reading: the analysis looks at the flag at the 9th reading, 108 ms in, and every
    // 9th after; the song is read in 33, the last look at the 27th.
    const Case cases[] = {
        {"progress bar, mid-analysis", true, 20},
        {"no progress bar, mid-analysis", false, 20},
        {"after the analysis's last look", true, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engineRecord().reset();
        engineRecord().offerProgress = c.progressBar;
        audioScript().reset();
        platformForgetEndRequest();
        song = ScriptedSong{};
        song.decodeLength = 2000;
        song.lengthBytes = 2000;
        Clock::time_point now{};
        clock = [&now] { return now; };
        engineRecord().progressClock = [&now] { return now; };
        song.levelOfReading = [&now, &c](uint32_t reading) {
            now += std::chrono::milliseconds(12);
            if (reading + 1 == c.signalAtReading) platformRequestEnd();
            return 1000 + reading;
        };
        audioScript().fingerprint = [](AudioHandle) { return std::string("AQAAAA"); };
        song.install();
        auto finished = ride({{{}, nullptr, nullptr}});

        if (c.signalAtReading < 27) {
            EXPECT_LT(song.decodePosition, song.decodeLength) << "the decode channel was read on after the signal";
        }
        EXPECT_THAT(audioScript().starting("audioPlay"), IsEmpty());
        EXPECT_THAT(audioScript().calls, Contains("audioFreeStream 2"));
        EXPECT_EQ(engineRecord().count("process called"), 0u);
        EXPECT_EQ(engineRecord().count("quit"), 1u);
        EXPECT_EQ(engineRecord().count("free called"), 1u);
        EXPECT_EQ(finished->rideEnd(), TRideEnd::AnalysisCancelled);
        EXPECT_FALSE(finished->musicIdentity.known());
    }
}

}  // namespace
