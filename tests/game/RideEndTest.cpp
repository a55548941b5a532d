// How a ride reports its ending to the launcher: only a ride that ran with its music counts.
#include <gtest/gtest.h>

#include "game/Game.h"
#include "tests/fakes/EngineRecord.h"
#include "tests/fakes/RideFolder.h"
#include "tests/fakes/ScriptedAudio.h"

namespace {

class RideEnd : public ::testing::Test {
protected:
    // Both fakes are shared by every test, so they are reset before each one; otherwise a noWindow
    // or beforeTick setting from one test would still be in force in the next.
    void SetUp() override {
        engineRecord().reset();
        audioScript().reset();
    }
    RideFolder folder;
};

TEST_F(RideEnd, AnEngineThatCannotStartIsNotARide) {
    {
        CGame game(2, false, "song.mp3");  // no engine installed
        EXPECT_EQ(game.rideEnd(), TRideEnd::EngineUnavailable);
    }
    // SCOPED_TRACE names the failing engine, since both cases check the same expectation.
    for (const char* engine : {ENGINE_WITHOUT_FREE, ENGINE_CREATE_FAILS}) {
        SCOPED_TRACE(engine);
        folder.installEngine(engine);
        CGame game(2, false, "song.mp3");
        EXPECT_EQ(game.rideEnd(), TRideEnd::EngineUnavailable);
    }
}

TEST_F(RideEnd, AnEngineThatCouldNotOpenItsWindowIsNotARide) {
    folder.installEngine(RECORDING_ENGINE);
    // Set before the game is built, because the constructor runs the whole ride.
    engineRecord().noWindow = true;
    CGame game(2, false, "song.mp3");
    EXPECT_EQ(game.rideEnd(), TRideEnd::WindowUnavailable);
    EXPECT_EQ(game.getScore(), 0);
}

TEST_F(RideEnd, MusicThatNeverOpenedIsNotARideButPlayedMusicIs) {
    folder.installEngine(RECORDING_ENGINE);
    {
        CGame game(2, false, "not music.txt");  // the scripted audio opens nothing
        EXPECT_EQ(game.rideEnd(), TRideEnd::MusicUnplayable);
    }
    // Clears the first game's record, including the game pointer it held.
    engineRecord().reset();
    // Gives the game a music channel before each tick; with that, the ride must end as Ridden.
    engineRecord().beforeTick = [](uint32_t) { static_cast<CGame*>(engineRecord().game)->musicChannel = 5; };
    CGame game(2, false, "song.mp3");
    EXPECT_EQ(game.rideEnd(), TRideEnd::Ridden);
}

}  // namespace
