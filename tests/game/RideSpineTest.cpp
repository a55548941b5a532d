// The ride's life around the engine: loading it, opening the window, registering the
// procedures, running, and releasing the library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/Game.h"
#include "tests/fakes/EngineRecord.h"
#include "tests/fakes/RideFolder.h"
#include "tests/fakes/ScriptedAudio.h"
#include "tests/game/ScriptedSong.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class RideSpine : public ::testing::Test {
protected:
    void SetUp() override {
        engineRecord().reset();
        audioScript().reset();
    }
    std::vector<std::string>& calls() { return engineRecord().calls; }
    RideFolder folder;
};

// Index 0 to 7 each pick their own size, and 8 and 4294967295 both fall back to 800x600, so any
// index past the table gets the smallest window.
TEST_F(RideSpine, ResolutionIndexPicksTheWindowSize) {
    folder.installEngine(RECORDING_ENGINE);
    struct Case {
        uint32_t index;
        const char* size;
    };
    const Case cases[] = {{0, "800x600"},   {1, "1024x600"},  {2, "1024x768"},  {3, "1280x1024"},
                          {4, "1366x768"},  {5, "1440x900"},  {6, "1600x1200"}, {7, "1920x1080"},
                          {8, "800x600"},   {4294967295u, "800x600"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The record is shared across cases, so each case resets it. Without the reset,
        // starting("initialise") would also return the earlier rides' lines, and the size check
        // would fail.
        engineRecord().reset();
        CGame game(c.index, false, "song.mp3");
        auto initialise = engineRecord().starting("initialise");
        ASSERT_EQ(initialise.size(), 1u);
        // The size is matched with a space on each side, so "800x600" cannot match inside a longer
        // token of the initialise line.
        EXPECT_THAT(initialise[0], ::testing::HasSubstr(" " + std::string(c.size) + " "));
    }
}

TEST_F(RideSpine, OpensTheWindowRegistersTheProceduresAndRuns) {
    folder.installEngine(RECORDING_ENGINE);
    // The recording engine runs this many process and render rounds before run returns.
    engineRecord().ticks = 2;
    ScriptedSong song;  // plays on, so the ride runs its two ticks
    song.install();
    // Index 2 and fullscreen true show up in the expected initialise line below as 1024x768 and
    // fullscreen=1.
    auto game = std::make_unique<CGame>(2, true, "/music/a song.mp3");

    // What the procedures themselves call is for their own tests; here only the spine counts.
    std::vector<std::string> spine;
    // A call counts as spine when it starts with one of the prefixes: rfind(prefix, 0) only looks
    // for a match at position 0.
    for (const std::string& call : calls())
        for (const char* prefix : {"library", "CreateEngine", "initialise", "configureCore", "addProcedure", "run",
                                   "init called", "process called", "render called", "free called", "quit"})
            if (call.rfind(prefix, 0) == 0) spine.push_back(call);
    // The four procedures are added in the order 2, 3, 0, 1 before run. After that, init runs
    // once, each tick gives one process and one render call, and free is called once before run
    // returns.
    EXPECT_THAT(spine, ElementsAre(
        "library loaded recording", "CreateEngine 0 1",
        "initialise 0 Sonorail 1024x768 fullscreen=1 vSync=0 multisampling=4 flags=0 33 16",
        "configureCore 0", "addProcedure 2", "addProcedure 3", "addProcedure 0", "addProcedure 1", "run",
        "init called", "process called", "render called", "process called", "render called", "free called",
        "run returns"));
    // The engine was handed this ride as its game pointer, which RideTicks::game() also relies on.
    EXPECT_EQ(engineRecord().game, game.get());
    EXPECT_EQ(game->musicFileName, "/music/a song.mp3");
    EXPECT_NE(game->engineCore, nullptr);
    // Audio is shut down exactly once, and it is the last audio call of the ride.
    EXPECT_EQ(audioScript().calls.back(), "audioShutdown");
    EXPECT_EQ(audioScript().starting("audioShutdown").size(), 1u);

    // Deleting the ride is what releases the library, and FreeEngine is never called, not even
    // then.
    game.reset();
    EXPECT_EQ(calls().back(), "library released recording");
    EXPECT_EQ(engineRecord().count("FreeEngine"), 0u);
}

TEST_F(RideSpine, WindowedModeReachesTheEngine) {
    folder.installEngine(RECORDING_ENGINE);
    CGame game(0, false, "x.ogg");
    const EngineWindowParams params = engineRecord().windowParams;
    const uint8_t fullscreen = params.fullscreen;  // packed fields: copy before comparing
    const uint32_t multisampling = params.multisampling;
    EXPECT_EQ(fullscreen, 0);
    EXPECT_EQ(multisampling, 4u);
}

// With no engine installed in the folder, the constructor makes no engine or audio call at all and
// leaves the score at 0.
TEST_F(RideSpine, AbsentLibraryReturnsAtOnceWithScoreZero) {
    CGame game(2, true, "song.mp3");
    EXPECT_EQ(game.getScore(), 0);
    EXPECT_EQ(game.engineCore, nullptr);
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_THAT(audioScript().calls, IsEmpty());
}

// With the export missing, the library is loaded and released inside the constructor. A later ride
// with a complete engine then runs normally, so nothing from the failed load remains.
TEST_F(RideSpine, MissingExportReleasesTheLibraryAndTheNextRideTriesAgain) {
    folder.installEngine(ENGINE_WITHOUT_FREE);
    {
        CGame game(2, false, "song.mp3");
        EXPECT_THAT(calls(), ElementsAre("library loaded without-free", "library released without-free"));
        EXPECT_EQ(game.getScore(), 0);
        EXPECT_EQ(game.engineCore, nullptr);
    }
    // Reset so that the second ride's counts start from zero.
    engineRecord().reset();
    folder.installEngine(RECORDING_ENGINE);
    {
        CGame game(2, false, "song.mp3");
        EXPECT_EQ(engineRecord().count("run"), 1u);
        EXPECT_EQ(engineRecord().count("free called"), 1u);
    }
    // The second ride's library is released when that ride leaves its scope.
    EXPECT_EQ(calls().back(), "library released recording");
}

// After the create call fails, the library stays loaded for the whole life of the ride. It is
// released only by the destructor, and no audio call is made in between.
TEST_F(RideSpine, FailingCreateEngineKeepsTheLibraryUntilTheRideIsDeleted) {
    folder.installEngine(ENGINE_CREATE_FAILS);
    auto game = std::make_unique<CGame>(2, false, "song.mp3");
    // CreateEngine answered 0x100: only its low byte counts, so that is a failure.
    EXPECT_THAT(calls(), ElementsAre("library loaded create-fails", "CreateEngine 0 1"));
    EXPECT_EQ(game->getScore(), 0);
    EXPECT_EQ(game->engineCore, nullptr);
    EXPECT_THAT(audioScript().calls, IsEmpty());

    game.reset();
    EXPECT_THAT(calls(), ElementsAre("library loaded create-fails", "CreateEngine 0 1",
                                     "library released create-fails"));
}

// Each ride loads and releases its own copy of the library, so nothing is kept between rides.
// Audio is shut down once per ride.
TEST_F(RideSpine, TwoRidesLoadAndReleaseTheLibraryTwice) {
    folder.installEngine(RECORDING_ENGINE);
    for (int ride = 0; ride < 2; ++ride) {
        auto game = std::make_unique<CGame>(0, false, "song.mp3");
        game.reset();
    }
    EXPECT_EQ(engineRecord().count("library loaded recording"), 2u);
    EXPECT_EQ(engineRecord().count("CreateEngine 0 1"), 2u);
    EXPECT_EQ(engineRecord().count("library released recording"), 2u);
    EXPECT_EQ(engineRecord().count("FreeEngine"), 0u);
    EXPECT_EQ(audioScript().starting("audioShutdown").size(), 2u);
}

// With no engine, the constructor returns before the ride starts, so each field still holds the
// value set at construction.
TEST_F(RideSpine, FreshRideHoldsItsStartingValues) {
    CGame game(2, false, "song.mp3");  // no engine: only the construction values remain
    EXPECT_EQ(game.bands, nullptr);
    EXPECT_EQ(game.ringSerial, 31u);
    EXPECT_TRUE(game.trekData.empty());
    EXPECT_TRUE(game.trekRings.empty());
    EXPECT_EQ(game.speed, 0.0f);
    EXPECT_EQ(game.playerAngle, -90.0f);
    EXPECT_EQ(game.hitTimer, -1);
    EXPECT_EQ(game.combo, 0);
    EXPECT_EQ(game.comboColour, 5);
    EXPECT_FALSE(game.paused);
    EXPECT_EQ(game.dataIndex, 0u);
    EXPECT_EQ(game.frameCounter, 0u);
}

}  // namespace
