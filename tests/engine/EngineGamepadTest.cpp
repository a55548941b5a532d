// Game controllers, read through SDL's game-controller API beside the keyboard: a virtual
// controller that SDL attaches in this process is plugged in, pressed, tilted and unplugged
// while the engine runs, and the game sees the five keys it knows.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/EngineTestSupport.h"

namespace {

constexpr uint32_t kEscape = 1, kEnter = 28, kSpace = 57, kLeft = 203, kRight = 205;

// A controller with every button and axis of SDL's standard layout.
class VirtualPad {
public:
    VirtualPad() {
        SDL_VirtualJoystickDesc description {};
        description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        description.naxes = SDL_CONTROLLER_AXIS_MAX;
        description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        description.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        description.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        description.name = "Sonorail test pad";
        const int index = SDL_JoystickAttachVirtualEx(&description);
        EXPECT_GE(index, 0) << SDL_GetError();
        if (index < 0) return;
        EXPECT_TRUE(SDL_IsGameController(index)) << "SDL has no controller mapping for the virtual pad";
        joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        if (joystick != nullptr) instance = SDL_JoystickInstanceID(joystick);
    }
    ~VirtualPad() { unplug(); }

    void button(SDL_GameControllerButton which, bool down) {
        if (joystick != nullptr) SDL_JoystickSetVirtualButton(joystick, which, down ? 1 : 0);
    }
    void stick(int16_t across) {
        if (joystick != nullptr) SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, across);
    }
    // The engine opened it as a game controller.
    bool seenByEngine() const { return joystick != nullptr && SDL_GameControllerFromInstanceID(instance) != nullptr; }
    void unplug() {
        if (joystick == nullptr) return;
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == instance) SDL_JoystickDetachVirtual(index);
        SDL_JoystickClose(joystick);
        joystick = nullptr;
    }

private:
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID instance = -1;
};

// One thing done to the controllers or keyboard, and which of the five keys the game should then
// see held. Events take a loop turn or two to arrive, so each step waits for its keys.
struct Step {
    std::string name;
    std::function<void()> act;
    std::string held;  // "" or the keys among E(scape) N(Enter) S(pace) L(eft) R(ight)
    std::function<bool()> ready = [] { return true; };
};

class EngineGamepad : public ::testing::Test {
protected:
    // The test holds SDL's joysticks itself, so that its pads outlive the engine's share.
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }

    // Runs the engine through the steps; the steps that never showed their keys.
    std::vector<std::string> run(const std::vector<Step>& steps) {
        LoadedEngine engine;
        EXPECT_TRUE(engine.core->initialise(0, "Gamepad", nullptr, 33, 16));
        auto* input = engine.subsystem<EngineInput>(kEngineSubsystemInput);
        if (input == nullptr) return {"no input subsystem"};
        auto held = [input] {
            std::string keys;
            for (auto [code, letter] : {std::pair{kEscape, 'E'}, {kEnter, 'N'}, {kSpace, 'S'}, {kLeft, 'L'}, {kRight, 'R'}}) {
                bool down = false;
                input->isKeyPressed(code, &down);
                if (down) keys += letter;
            }
            return keys;
        };
        std::vector<std::string> missed;
        size_t current = 0;
        int waited = 0;
        bool acted = false;
        TestGame game(engine.core);
        game.registerAll();
        game.onProcess = [&](int) {
            if (current == steps.size()) {
                engine.core->quit();
                return;
            }
            const Step& step = steps[current];
            if (!acted) {
                step.act();
                acted = true;
                waited = 0;
                return;
            }
            // Two seconds of ticks before a step counts as missed.
            const std::string now = held();
            if ((now == step.held && step.ready()) || ++waited > 60) {
                if (waited > 60) missed.push_back(step.name + ": held \"" + now + "\", expected \"" + step.held + "\"");
                ++current;
                acted = false;
            }
        };
        EXPECT_TRUE(engine.core->run());
        return missed;
    }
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
