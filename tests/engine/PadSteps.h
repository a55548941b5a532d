// Game controllers for the engine tests: a virtual controller that SDL attaches in this process,
// and a run of the engine through steps done to the controllers or the keyboard, each followed
// by the keys the game should then see held.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/EngineTestSupport.h"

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
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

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

// One thing done to the controllers or keyboard, and which of the watched keys the game should
// then see held, by their letters. Events take a loop turn or two to arrive, so each step waits
// for its keys.
struct Step {
    std::string name;
    std::function<void()> act;
    std::string held;  // "" or letters of watched keys, in the order they are watched
    std::function<bool()> ready = [] { return true; };
};

struct WatchedKey {
    uint32_t code;
    char letter;
};

// The test holds SDL's joysticks itself, so that its pads outlive the engine's share.
class PadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }

    // Runs the engine through the steps, `beforeRun` done between initialise and run; the steps
    // that never showed their keys.
    static std::vector<std::string> runSteps(const std::vector<Step>& steps, const std::vector<WatchedKey>& watched,
                                             const std::function<void(LoadedEngine&)>& beforeRun = {}) {
        LoadedEngine engine;
        EXPECT_TRUE(engine.core->initialise(0, "Gamepad", nullptr, 33, 16));
        auto* input = engine.subsystem<EngineInput>(kEngineSubsystemInput);
        if (input == nullptr) return {"no input subsystem"};
        if (beforeRun) beforeRun(engine);
        auto held = [&] {
            std::string keys;
            for (const WatchedKey& key : watched) {
                bool down = false;
                input->isKeyPressed(key.code, &down);
                if (down) keys += key.letter;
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
