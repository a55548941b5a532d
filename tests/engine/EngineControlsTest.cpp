// The controls subsystem: the game's bindings decide which key a controller's buttons and stick
// read as, and which presses stop the loading frame. A virtual controller and pushed key events
// play against the built engine.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/PadSteps.h"

namespace {

constexpr uint32_t kEscape = 1, kEnter = 28, kSpace = 57, kLeft = 203, kRight = 205;
constexpr uint32_t kKeyA = 0x1E, kKeyD = 0x20, kKeyP = 0x19;

// The game's five keys in capitals, the rebound ones in lower case.
const std::vector<WatchedKey> kWatched = {{kEscape, 'E'}, {kEnter, 'N'}, {kSpace, 'S'}, {kLeft, 'L'},
                                          {kRight, 'R'}, {kKeyA, 'a'},  {kKeyD, 'd'},  {kKeyP, 'p'}};

// A player's own layout, bound the way the game binds it: steering on A and D, X and Y and the
// stick; pause on P and Back (both stop the loading frame); resume on Space and Start, which no
// longer stops anything; end on Enter and B.
void bindPlayersLayout(EngineControls& controls) {
    controls.clearActions();
    EXPECT_TRUE(controls.bindAction(kKeyA, kEnginePadX, kEngineStickLeft, false, false));
    EXPECT_TRUE(controls.bindAction(kKeyD, kEnginePadY, kEngineStickRight, false, false));
    EXPECT_TRUE(controls.bindAction(kKeyP, kEnginePadBack, kEngineStickNone, true, true));
    EXPECT_TRUE(controls.bindAction(kSpace, kEnginePadStart, kEngineStickNone, false, false));
    EXPECT_TRUE(controls.bindAction(kEnter, kEnginePadB, kEngineStickNone, false, true));
}

EngineControls* controlsOf(LoadedEngine& engine) {
    auto* controls = engine.subsystem<EngineControls>(kEngineSubsystemControls);
    EXPECT_NE(controls, nullptr);
    return controls;
}

class EngineControlsTest : public PadTest {};

TEST_F(EngineControlsTest, BindingsDecideWhatControllerControlsReadAs) {
    struct Case {
        std::string name;
        std::function<void(EngineControls&)> bind;
        std::vector<std::pair<std::string, std::function<void(VirtualPad&)>>> acts;
        std::vector<std::string> held;  // after each act
    };
    auto press = [](SDL_GameControllerButton which, bool down) {
        return [which, down](VirtualPad& pad) { pad.button(which, down); };
    };
    auto tilt = [](int16_t across) { return [across](VirtualPad& pad) { pad.stick(across); }; };
    const std::vector<Case> cases = {
        {"cleared: no control reads as a key, the keyboard still does",
         [](EngineControls& c) { c.clearActions(); },
         {{"Start", press(SDL_CONTROLLER_BUTTON_START, true)},
          {"A", press(SDL_CONTROLLER_BUTTON_A, true)},
          {"B", press(SDL_CONTROLLER_BUTTON_B, true)},
          {"d-pad left", press(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true)},
          {"stick left", tilt(-32768)},
          {"keyboard Left", [](VirtualPad&) { pushKey(SDL_SCANCODE_LEFT, true); }},
          {"keyboard Left up", [](VirtualPad&) { pushKey(SDL_SCANCODE_LEFT, false); }}},
         {"", "", "", "", "", "L", ""}},
        {"the player's layout",
         bindPlayersLayout,
         {{"X", press(SDL_CONTROLLER_BUTTON_X, true)},
          {"X up", press(SDL_CONTROLLER_BUTTON_X, false)},
          {"Y", press(SDL_CONTROLLER_BUTTON_Y, true)},
          {"Y up", press(SDL_CONTROLLER_BUTTON_Y, false)},
          {"the old steering button", press(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true)},
          {"stick left", tilt(-32768)},
          {"stick inside the dead zone", tilt(-7000)},
          {"stick right", tilt(20000)},
          {"stick back", tilt(0)},
          {"Start now resumes", press(SDL_CONTROLLER_BUTTON_START, true)},
          {"Start up", press(SDL_CONTROLLER_BUTTON_START, false)},
          {"Back pauses", press(SDL_CONTROLLER_BUTTON_BACK, true)},
          {"B still ends", press(SDL_CONTROLLER_BUTTON_B, true)},
          {"keyboard A, pad let go", [](VirtualPad& pad) {
               pad.button(SDL_CONTROLLER_BUTTON_BACK, false);
               pad.button(SDL_CONTROLLER_BUTTON_B, false);
               pushKey(SDL_SCANCODE_A, true);
           }}},
         {"a", "", "d", "", "", "a", "", "d", "", "S", "", "p", "Np", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.acts.size(), c.held.size());
        VirtualPad pad;
        std::vector<Step> steps = {{"plug in", [] {}, "", [&pad] { return pad.seenByEngine(); }}};
        for (size_t i = 0; i < c.acts.size(); ++i)
            steps.push_back({c.acts[i].first, [&pad, act = c.acts[i].second] { act(pad); }, c.held[i]});
        const auto missed = runSteps(steps, kWatched, [&c](LoadedEngine& engine) {
            if (EngineControls* controls = controlsOf(engine)) c.bind(*controls);
        });
        EXPECT_EQ(missed, std::vector<std::string>{});
    }
}

// The loading frame stops on what is bound to stop, and no longer on what was; Escape, Start
// and B stop it whatever they are bound to, so a player who moved pause can still get out.
TEST_F(EngineControlsTest, ARebindingMovesWhatStopsTheLoadingFrame) {
    struct Press {
        std::string name;
        std::function<void(VirtualPad&, bool down)> act;
        uint32_t readsAs;  // the key that shows the press has arrived
        bool stops;
    };
    auto button = [](SDL_GameControllerButton which) {
        return [which](VirtualPad& pad, bool down) { pad.button(which, down); };
    };
    auto key = [](SDL_Scancode which) { return [which](VirtualPad&, bool down) { pushKey(which, down); }; };
    const std::vector<Press> presses = {
        {"Start, now resume", button(SDL_CONTROLLER_BUTTON_START), kSpace, true},
        {"Back, now pause", button(SDL_CONTROLLER_BUTTON_BACK), kKeyP, true},
        {"B, still end", button(SDL_CONTROLLER_BUTTON_B), kEnter, true},
        {"X, now steer left", button(SDL_CONTROLLER_BUTTON_X), kKeyA, false},
        {"Escape, bound to nothing", key(SDL_SCANCODE_ESCAPE), kEscape, true},
        {"P, now pause", key(SDL_SCANCODE_P), kKeyP, true},
        {"Enter, whose key does not stop", key(SDL_SCANCODE_RETURN), kEnter, false},
    };

    VirtualPad pad;
    LoadedEngine engine;
    ASSERT_TRUE(engine.core->initialise(0, "Controls", nullptr, 33, 16));
    EngineControls* controls = controlsOf(engine);
    ASSERT_NE(controls, nullptr);
    bindPlayersLayout(*controls);
    auto* input = engine.subsystem<EngineInput>(kEngineSubsystemInput);
    auto* progress = engine.subsystem<EngineProgress>(kEngineSubsystemProgress);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(progress, nullptr);

    struct Run {
        std::function<void()> during;
    } run;
    std::vector<std::string> wrong;
    run.during = [&] {
        // Shows progress frames until `done`, at most two seconds' worth; whether any asked to stop.
        auto showUntil = [&](const std::function<bool()>& done) {
            bool asked = false;
            for (int frame = 0; frame < 120; ++frame) {
                bool cancel = false;
                progress->showProgress(0.5f, &cancel);
                asked = asked || cancel;
                if (done()) return asked;
                SDL_Delay(16);
            }
            wrong.push_back("timed out");
            return asked;
        };
        auto reads = [&](uint32_t code) {
            bool down = false;
            input->isKeyPressed(code, &down);
            return down;
        };
        showUntil([&] { return pad.seenByEngine(); });
        uint32_t count = 0;
        EXPECT_TRUE(controls->getControllerCount(&count));
        EXPECT_EQ(count, 1u) << "the game is not told of the controller in use";
        for (const Press& press : presses) {
            press.act(pad, true);
            const bool stopped = showUntil([&] { return reads(press.readsAs); });
            // No tick runs during init, so the press stays tapped: the release is given a while.
            press.act(pad, false);
            int frames = 0;
            const bool stoppedOnRelease = showUntil([&] { return ++frames == 10; });
            if (stopped != press.stops || stoppedOnRelease)
                wrong.push_back(press.name + (stopped ? ": stopped" : ": did not stop") +
                                (stoppedOnRelease ? ", and again on release" : ""));
        }
    };
    engine.core->addProcedure(kEngineProcInit, [](void* p) { static_cast<Run*>(p)->during(); }, &run);
    engine.core->addProcedure(kEngineProcProcess, [](void* p) { static_cast<LoadedEngine*>(p)->core->quit(); }, &engine);
    ASSERT_TRUE(engine.core->run());
    EXPECT_EQ(wrong, std::vector<std::string>{});
    uint32_t count = 1;
    EXPECT_TRUE(controls->getControllerCount(&count));
    EXPECT_EQ(count, 0u) << "a controller counted after the run closed it";
}

TEST_F(EngineControlsTest, ActionsTheInputCouldNeverReportAreRefused) {
    LoadedEngine engine;
    EngineControls* controls = controlsOf(engine);
    ASSERT_NE(controls, nullptr);
    struct Bad {
        const char* what;
        uint32_t scanCode, padButton;
        int32_t stick;
    };
    for (const Bad& bad : {Bad {"no key", 0, kEnginePadA, kEngineStickNone},
                           Bad {"a code past the set", 0x100, kEnginePadA, kEngineStickNone},
                           Bad {"a button past the layout", kKeyA, kEnginePadButtonCount, kEngineStickNone},
                           Bad {"a stick way", kKeyA, kEnginePadNone, 2}})
        EXPECT_FALSE(controls->bindAction(bad.scanCode, bad.padButton, bad.stick, false, false)) << bad.what;
    EXPECT_TRUE(controls->bindAction(kKeyA, kEnginePadNone, kEngineStickNone, false, false)) << "a key alone";
}

}  // namespace
