// A rebinding drives the glider: whole rides through the game's own start (its ride object
// loads the built engine, binds the player's keys and controller buttons and runs the loop)
// with the scripted audio library, while key events are pushed into SDL and a virtual
// controller is pressed, as a player would. Each ride ends when its song does; what the
// player's input did shows in the glider's angle and the pause at the end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/RideOptions.h"
#include "tests/engine/PadSteps.h"
#include "tests/fakes/RideFolder.h"
#include "tests/fakes/ScriptedAudio.h"
#include "tests/game/ScriptedSong.h"

namespace {

constexpr uint32_t kKeyA = 0x1E, kKeyP = 0x19;
// Where the glider starts, once the first tick has brought -90 into 0..360.
constexpr float kStartAngle = 270.0f;
constexpr int kActTick = 8;        // after the first frames, with any controller opened
constexpr int kHoldTicks = 10;
constexpr int kSongTicks = 40;     // then the song ends, and with it the ride

struct Input {
    std::function<void(VirtualPad&, bool down)> press;
    std::string name;
};

Input key(SDL_Scancode which, const char* name) {
    return {[which](VirtualPad&, bool down) { pushKey(which, down); }, name};
}
Input button(SDL_GameControllerButton which, const char* name) {
    return {[which](VirtualPad& pad, bool down) { pad.button(which, down); }, name};
}
Input stickLeft() {
    return {[](VirtualPad& pad, bool down) { pad.stick(down ? -32768 : 0); }, "the stick left"};
}

class RideRebinding : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError(); }
    void TearDown() override {
        rideOptions() = TRideOptions {};
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // One ride with `controls`: `input` held from kActTick for kHoldTicks ticks. Pausing ends
    // the ride with the end key, so that a pause shows at the end.
    std::unique_ptr<CGame> ride(const TRideControls& controls, const Input& input) {
        rideOptions().controls = controls;
        audioScript().reset();
        audioScript().recordQueries = false;
        ScriptedSong song;
        song.chunkBytes = 100;
        song.bytesPerLevel = 100;
        song.bytesPerFft = 0;
        song.decodeLength = 100 * 300;
        song.install();
        VirtualPad pad;
        int tick = 0;
        // The game fetches the song's spectrum at its place once in every tick it is not paused.
        const auto fetch = audioScript().fetchFftAt;
        audioScript().fetchFftAt = [&](AudioHandle handle, uint64_t place, float* buffer) {
            if (song.isDecode(handle)) {
                ++tick;
                if (tick == kActTick) {
                    EXPECT_TRUE(pad.seenByEngine()) << "the engine has not opened the controller";
                    input.press(pad, true);
                }
                if (tick == kActTick + kHoldTicks) input.press(pad, false);
                if (tick == kSongTicks) song.playing = false;
            }
            return fetch(handle, place, buffer);
        };
        audioScript().onCall = [&](const std::string& line) {
            if (line.rfind("audioPause", 0) != 0) return;
            input.press(pad, false);
            pushKey(SDL_SCANCODE_RETURN, true);  // the end key, as on the pause screen
        };
        RideFolder folder;
        folder.installEngine(VOXLANE_LIBRARY);
        folder.installFile(DATA_PACK, "data.zip");
        auto game = std::make_unique<CGame>(0, false, "song.mp3");
        EXPECT_EQ(game->rideEnd(), TRideEnd::Ridden);
        audioScript().reset();
        return game;
    }
};

TEST_F(RideRebinding, TheRideSteersAndPausesByThePlayersKeysAndButtons) {
    TRideControls leftOnA;
    leftOnA.keys[kActionLeft] = kKeyA;
    TRideControls leftOnX;
    leftOnX.pad[kActionLeft] = kEnginePadX;
    TRideControls pauseOnP;
    pauseOnP.keys[kActionPause] = kKeyP;
    struct Case {
        const TRideControls& controls;
        Input input;
        bool steersLeft;
        bool pauses;
    };
    const Case cases[] = {
        {leftOnA, key(SDL_SCANCODE_A, "A, bound to steer left"), true, false},
        {leftOnA, key(SDL_SCANCODE_LEFT, "Left, the old key"), false, false},
        {leftOnA, stickLeft(), true, false},
        {leftOnX, button(SDL_CONTROLLER_BUTTON_X, "X, bound to steer left"), true, false},
        {leftOnX, button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, "d-pad left, the old button"), false, false},
        {pauseOnP, key(SDL_SCANCODE_P, "P, bound to pause"), false, true},
        {pauseOnP, key(SDL_SCANCODE_ESCAPE, "Escape, the old key"), false, false},
        {pauseOnP, button(SDL_CONTROLLER_BUTTON_START, "Start, still bound to pause"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.name);
        const std::unique_ptr<CGame> game = ride(c.controls, c.input);
        if (c.steersLeft) {
            // Held for kHoldTicks ticks, a step of 6 degrees each; how many ticks fall between the
            // pushed events depends on the machine, but never none.
            EXPECT_LT(game->playerAngle, kStartAngle);
            EXPECT_GE(game->playerAngle, kStartAngle - 6.0f * (kHoldTicks + 5));
        } else {
            EXPECT_EQ(game->playerAngle, kStartAngle);
        }
        EXPECT_EQ(game->paused, c.pauses);
    }
}

}  // namespace
