// The loop pauses the game when the player was away (the machine slept, the program was stopped)
// and not when a busy machine only held it back. The loop runs by clocks the test scripts: the
// monotonic one and a boot clock that runs ahead of it by the time the machine slept.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/AwayWatch.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

using namespace std::chrono_literals;

constexpr int kAwayTick = 20;
constexpr int kTicks = 60;

struct TAwayCase {
    const char* name;
    std::chrono::milliseconds held;  // both clocks run on while the tick takes this long
    std::chrono::milliseconds slept;  // and the boot clock this much further: a suspend
    bool pauses;
};

TEST(EngineAway, PausesWhenThePlayerWasAwayNotWhenTheMachineWasBusy) {
    const TAwayCase cases[] = {
        {"an ordinary ride", 0ms, 0ms, false},
        {"held back 1.2 s by a busy machine", 1200ms, 0ms, false},
        {"held back 2.9 s by a busy machine", 2900ms, 0ms, false},
        {"stopped for 3 s", 3000ms, 0ms, true},
        {"stopped for 40 s", 40000ms, 0ms, true},
        {"suspended for half a second", 0ms, 500ms, true},
        {"suspended for 8 hours", 0ms, 8h, true},
        {"suspended for a minute while held back", 400ms, 60000ms, true},
    };
    for (const TAwayCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedEngine engine;
        ASSERT_NE(engine.core, nullptr);
        ASSERT_TRUE(engine.core->initialise(0, "Away", nullptr, 33, 16));
        std::chrono::steady_clock::time_point mono{};
        std::chrono::duration<double> bootLead{0};
        engine.useClock({[&] { return mono; },
                         [&](std::chrono::steady_clock::time_point until) { mono = std::max(mono, until); },
                         [&] { return std::chrono::duration<double>(mono.time_since_epoch() + bootLead).count(); }});
        TestGame game(engine.core);
        game.clock = [&] { return mono; };
        game.registerAll();
        auto* input = engine.subsystem<EngineInput>(kEngineSubsystemInput);
        ASSERT_NE(input, nullptr);
        std::vector<int> pausedTicks;
        game.onProcess = [&](int tick) {
            bool pause = false;
            input->isKeyPressed(1, &pause);
            if (pause) pausedTicks.push_back(tick);
            if (tick == kAwayTick) {
                mono += c.held;
                bootLead += c.slept;
            }
            if (tick == kTicks - 1) engine.core->quit();
        };

        ASSERT_TRUE(engine.core->run());

        if (c.pauses) {
            // The pause key reads as pressed for the one tick after the pass that saw it.
            EXPECT_EQ(pausedTicks, std::vector<int>{kAwayTick + 1});
        } else {
            EXPECT_TRUE(pausedTicks.empty()) << "paused at tick " << pausedTicks.front();
        }
    }
}

// The boot clock's lead is read between two monotonic readings; a thread pre-empted between them
// (a busy machine again) must not read as a suspend, however long it waited.
TEST(EngineAway, APreemptedReadingIsNoSuspend) {
    struct TPass {
        double monoBefore, boot, monoAfter;
        EAway expected;
    };
    const TPass passes[] = {
        {10.0, 10.0, 10.0, EAway::present},
        {10.033, 10.5, 10.6, EAway::present},     // pre-empted after the monotonic reading
        {10.7, 11.2, 11.2, EAway::present},       // and before it
        {10.733, 12.0, 10.733, EAway::suspended}, // the boot clock took 0.767 s more
        {12.1, 13.367, 12.1, EAway::heldBack},    // 1.367 s on both, the lead unchanged
        {15.2, 16.467, 15.2, EAway::stopped},
    };
    CAwayWatch watch;
    for (const TPass& pass : passes) {
        SCOPED_TRACE(std::to_string(pass.monoBefore));
        EXPECT_EQ(watch.pass(pass.monoBefore, pass.boot, pass.monoAfter).away, pass.expected);
    }
}

}  // namespace
