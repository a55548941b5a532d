// Game controllers, read through SDL's game-controller API beside the keyboard: a virtual
// controller that SDL attaches in this process is plugged in, pressed, tilted and unplugged
// while the engine runs, and the game sees the five keys it knows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/PadSteps.h"

namespace {

constexpr uint32_t kEscape = 1, kEnter = 28, kSpace = 57, kLeft = 203, kRight = 205;

const std::vector<WatchedKey> kGameKeys = {{kEscape, 'E'}, {kEnter, 'N'}, {kSpace, 'S'}, {kLeft, 'L'}, {kRight, 'R'}};

class EngineGamepad : public PadTest {
protected:
    static std::vector<std::string> run(const std::vector<Step>& steps) { return runSteps(steps, kGameKeys); }
};

TEST_F(EngineGamepad, ButtonsStickAndDpadReachTheGameAsItsKeys) {
    VirtualPad* pad = nullptr;
    std::unique_ptr<VirtualPad> owned;
    auto press = [&](SDL_GameControllerButton which, bool down) { return [&pad, which, down] { pad->button(which, down); }; };
    auto tilt = [&](int16_t across) { return [&pad, across] { pad->stick(across); }; };
    const std::vector<Step> steps = {
        // Plugged in while the engine runs.
        {"plug in", [&] { owned = std::make_unique<VirtualPad>(); pad = owned.get(); }, "", [&] { return pad->seenByEngine(); }},
        {"A", press(SDL_CONTROLLER_BUTTON_A, true), "S"},
        {"A up", press(SDL_CONTROLLER_BUTTON_A, false), ""},
        {"B", press(SDL_CONTROLLER_BUTTON_B, true), "N"},
        {"B up", press(SDL_CONTROLLER_BUTTON_B, false), ""},
        {"Start", press(SDL_CONTROLLER_BUTTON_START, true), "E"},
        {"Start up", press(SDL_CONTROLLER_BUTTON_START, false), ""},
        {"d-pad left", press(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), "L"},
        {"d-pad left up", press(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false), ""},
        {"d-pad right", press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true), "R"},
        {"d-pad right up", press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false), ""},
        {"other buttons steer nothing", press(SDL_CONTROLLER_BUTTON_X, true), ""},
        {"X up", press(SDL_CONTROLLER_BUTTON_X, false), ""},
        // The left stick, with a dead zone of a quarter of its travel.
        {"stick full left", tilt(-32768), "L"},
        {"stick inside the dead zone", tilt(-7000), ""},
        {"stick right past the dead zone", tilt(12000), "R"},
        {"stick inside the dead zone right", tilt(8000), ""},
        {"stick full right", tilt(32767), "R"},
        {"stick and d-pad together", press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true), "R"},
        {"d-pad let go, the stick still holds", press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false), "R"},
        {"A while steering", press(SDL_CONTROLLER_BUTTON_A, true), "SR"},
        // Unplugged with A and the stick held: what it held is let go, the keyboard goes on.
        {"unplug", [&] { pad->unplug(); }, ""},
        {"keyboard after the unplug", [] { pushKey(SDL_SCANCODE_LEFT, true); }, "L"},
        {"keyboard up", [] { pushKey(SDL_SCANCODE_LEFT, false); }, ""},
        // Another pad plugged in later works at once.
        {"plug in again", [&] { owned = std::make_unique<VirtualPad>(); pad = owned.get(); }, "", [&] { return pad->seenByEngine(); }},
        {"B on the new pad", press(SDL_CONTROLLER_BUTTON_B, true), "N"},
        {"B up on the new pad", press(SDL_CONTROLLER_BUTTON_B, false), ""},
    };
    EXPECT_EQ(run(steps), std::vector<std::string>{});
    owned.reset();
}

TEST_F(EngineGamepad, APadPluggedInBeforeTheRunWorksAndKeysAndPadsAddUp) {
    VirtualPad pad;
    const std::vector<Step> steps = {
        {"Start", [&] { pad.button(SDL_CONTROLLER_BUTTON_START, true); }, "E", [&] { return pad.seenByEngine(); }},
        {"Start up", [&] { pad.button(SDL_CONTROLLER_BUTTON_START, false); }, ""},
        {"Left on the pad", [&] { pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true); }, "L"},
        {"Left on the keyboard too", [] { pushKey(SDL_SCANCODE_LEFT, true); }, "L"},
        {"the pad lets go, the key still holds", [&] { pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false); }, "L"},
        {"the key lets go", [] { pushKey(SDL_SCANCODE_LEFT, false); }, ""},
    };
    EXPECT_EQ(run(steps), std::vector<std::string>{});
    // The run is over: the engine has let go of its controllers.
    EXPECT_FALSE(pad.seenByEngine());
}

}  // namespace
