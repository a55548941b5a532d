// A whole run of the real engine with a small test game: the order of the procedures, the
// tick rate, quitting, key state, and what is left once run returns.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fstream>
#include <map>

#include "tests/engine/EngineTestSupport.h"

using ::testing::ElementsAre;

namespace {

TEST(EngineRun, InitFirstThenTicksAndFramesThenFreeLast) {
    LoadedEngine engine;
    ASSERT_NE(engine.core, nullptr);
    ASSERT_TRUE(engine.core->initialise(0, "Run test", nullptr, 33, 16));
    // The loop runs by a clock the test steps, so the ticks' timing is the loop's alone.
    SteppedClock clock;
    engine.useClock(clock.engineClock());
    TestGame game(engine.core);
    game.clock = [&clock] { return clock.time; };
    game.registerAll();
    constexpr int kTicks = 45;
    game.onProcess = [&](int tick) {
        if (tick == kTicks - 1) engine.core->quit();
    };

    ASSERT_TRUE(engine.core->run());

    ASSERT_GE(game.calls.size(), 3u);
    EXPECT_EQ(game.calls.front(), "init");
    EXPECT_EQ(game.calls.back(), "free");
    EXPECT_EQ(game.count("init"), 1);
    EXPECT_EQ(game.count("free"), 1);
    // quit ends the loop after the tick that asked: no further tick, and no frame after it.
    EXPECT_EQ(game.processTimes.size(), static_cast<size_t>(kTicks));
    EXPECT_EQ(game.calls[game.calls.size() - 2], "process");

    // Every tick 33 ms after the one before; a frame every 16 ms between them, waiting for none.
    for (size_t i = 1; i < game.processTimes.size(); ++i)
        EXPECT_EQ(game.processTimes[i] - game.processTimes[i - 1], std::chrono::milliseconds(33)) << "tick " << i;
    EXPECT_GE(game.renders, 2 * (kTicks - 1)) << "frames " << game.renders << " for " << kTicks << " ticks";
    EXPECT_LE(game.renders, 3 * kTicks) << "frames " << game.renders << " for " << kTicks << " ticks";
}

// A frame that comes late (a busy machine, a slow driver) leaves the ticks it held back owed,
// and every one of them runs, in order, before the next frame: none is dropped, however late.
TEST(EngineRun, EveryTickOwedRunsBeforeTheNextFrame) {
    LoadedEngine engine;
    ASSERT_TRUE(engine.core->initialise(0, "Late frames", nullptr, 33, 16));
    SteppedClock clock;
    engine.useClock(clock.engineClock());
    TestGame game(engine.core);
    game.clock = [&clock] { return clock.time; };
    game.registerAll();
    // Frames 5, 9 and 14 take 0.1 s, 1 s and 7 s: 3, 30 and 212 ticks owed by the time they end.
    const std::map<int, int> lateMs = {{5, 100}, {9, 1000}, {14, 7000}};
    std::vector<size_t> ticksBeforeFrame;
    game.onRender = [&](int frame) {
        ticksBeforeFrame.push_back(game.processTimes.size());
        if (auto late = lateMs.find(frame); late != lateMs.end()) clock.time += std::chrono::milliseconds(late->second);
    };
    constexpr int kTicks = 400;
    game.onProcess = [&](int tick) {
        if (tick == kTicks - 1) engine.core->quit();
    };
    const auto start = clock.time;
    ASSERT_TRUE(engine.core->run());

    ASSERT_EQ(game.processTimes.size(), static_cast<size_t>(kTicks));
    // Each tick at its own time, 33 ms after the one before, whenever it ran.
    for (size_t i = 1; i < game.processTimes.size(); ++i)
        ASSERT_GE(game.processTimes[i], game.processTimes[i - 1]) << "tick " << i;
    // The frame after each late one finds every tick due by then run.
    for (const auto& [frame, ms] : lateMs) {
        ASSERT_LT(static_cast<size_t>(frame + 1), ticksBeforeFrame.size());
        const auto at = game.processTimes[ticksBeforeFrame[static_cast<size_t>(frame + 1)] - 1];
        const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count() / 33 + 1;
        EXPECT_EQ(ticksBeforeFrame[static_cast<size_t>(frame + 1)], static_cast<size_t>(due)) << "frame " << frame;
    }
    // The whole run took as many ticks as its time holds: none was dropped.
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(game.processTimes.back() - start).count();
    EXPECT_EQ(ran / 33 + 1, kTicks);
}

TEST(EngineRun, KeyStateFollowsKeyEventsForTheGamesKeys) {
    struct Key {
        SDL_Scancode sdl;
        uint32_t pc;
    };
    const Key keys[] = {{SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_SPACE, 57},
                        {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_RIGHT, 205}};
    LoadedEngine engine;
    ASSERT_TRUE(engine.core->initialise(0, "Keys", nullptr, 33, 16));
    // One tick a loop pass, events pumped between them, however late a busy machine's frames are.
    SteppedClock clock;
    engine.useClock(clock.engineClock());
    auto* input = engine.subsystem<EngineInput>(kEngineSubsystemInput);
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->configure(26));

    auto pressed = [&](uint32_t code) {
        bool down = true;
        input->isKeyPressed(code, &down);
        return down;
    };
    // Per key, five ticks: press; held; still held; release; released. Then a tap that is down
    // and up again between two ticks, which still shows for one tick.
    std::vector<std::string> seen;
    TestGame game(engine.core);
    game.registerAll();
    game.onProcess = [&](int tick) {
        int step = tick % 7;
        size_t index = static_cast<size_t>(tick / 7);
        if (index >= std::size(keys)) {
            engine.core->quit();
            return;
        }
        const Key& key = keys[index];
        std::string state;
        for (const Key& k : keys) state += pressed(k.pc) ? '1' : '0';
        seen.push_back(std::to_string(key.pc) + ":" + std::to_string(step) + ":" + state);
        if (step == 0) pushKey(key.sdl, true);
        if (step == 2) pushKey(key.sdl, false);
        if (step == 4) {
            pushKey(key.sdl, true);
            pushKey(key.sdl, false);
        }
    };
    ASSERT_TRUE(engine.core->run());

    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(keys); ++i) {
        std::string up = "00000";
        std::string down = up;
        down[i] = '1';
        const char* states[] = {up.c_str(), down.c_str(), down.c_str(), up.c_str(), up.c_str(),
                                down.c_str(), up.c_str()};
        for (int step = 0; step < 7; ++step)
            expected.push_back(std::to_string(keys[i].pc) + ":" + std::to_string(step) + ":" + states[step]);
    }
    EXPECT_EQ(seen, expected);
}

TEST(EngineRun, ScanCodesOutsideTheTableAreNeverPressed) {
    LoadedEngine engine;
    auto* input = engine.subsystem<EngineInput>(kEngineSubsystemInput);
    ASSERT_NE(input, nullptr);
    for (uint32_t code : {0u, 255u, 256u, 0xFFFFFFFFu}) {
        bool down = true;
        input->isKeyPressed(code, &down);
        EXPECT_FALSE(down) << code;
    }
    EXPECT_FALSE(input->isKeyPressed(1, nullptr));
}

TEST(EngineRun, ClosingTheWindowEndsTheLoopLikeQuit) {
    LoadedEngine engine;
    ASSERT_TRUE(engine.core->initialise(0, "Close", nullptr, 33, 16));
    // A late frame would run two owed ticks before the close event is seen: the clock is the test's.
    SteppedClock clock;
    engine.useClock(clock.engineClock());
    void* handle = nullptr;
    ASSERT_TRUE(engine.core->getWindowHandle(&handle));
    TestGame game(engine.core);
    game.registerAll();
    game.onProcess = [&](int tick) {
        if (tick != 3) return;
        SDL_Event event {};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(handle));
        SDL_PushEvent(&event);
    };
    ASSERT_TRUE(engine.core->run());
    EXPECT_EQ(game.processTimes.size(), 4u);
    EXPECT_EQ(game.calls.back(), "free");
}

TEST(EngineRun, ProceduresRegisteredTwiceOrNotAtAll) {
    {
        // Nothing registered: the loop still runs, and the window's close ends it.
        LoadedEngine engine;
        ASSERT_TRUE(engine.core->initialise(0, "Empty", nullptr, 33, 16));
        SDL_Event event {};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
        EXPECT_TRUE(engine.core->run());
    }
    LoadedEngine engine;
    ASSERT_TRUE(engine.core->initialise(0, "Twice", nullptr, 33, 16));
    TestGame game(engine.core);
    game.registerAll();
    game.registerAll();
    EXPECT_FALSE(engine.core->addProcedure(4, &TestGame::init, &game));
    EXPECT_FALSE(engine.core->addProcedure(kEngineProcInit, nullptr, &game));
    // quit inside init: no tick at all, but free still comes.
    engine.core->addProcedure(kEngineProcInit, [](void* p) { static_cast<TestGame*>(p)->core->quit(); }, &game);
    ASSERT_TRUE(engine.core->run());
    EXPECT_THAT(game.calls, ElementsAre("init", "free"));
}

TEST(EngineRun, NothingOfTheEngineOutlivesRunAndTheLibraryUnloads) {
    int threadsBefore = threadCount();
    for (int lifetime = 0; lifetime < 2; ++lifetime) {
        SCOPED_TRACE(lifetime);
        LoadedEngine engine;
        ASSERT_NE(engine.core, nullptr);
        ASSERT_TRUE(engine.core->initialise(0, "Lifetime", nullptr, 33, 16));
        TestGame game(engine.core);
        game.registerAll();
        game.onProcess = [&](int tick) {
            if (tick == 5) engine.core->quit();
        };
        ASSERT_TRUE(engine.core->run());
        EXPECT_EQ(threadCount(), threadsBefore) << "threads left running after run returned";
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the video subsystem is still up";
        EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
        // The game releases the library without FreeEngine.
        engine.release();
        EXPECT_FALSE(LoadedEngine::stillLoaded()) << "the library could not be unloaded";
        EXPECT_EQ(threadCount(), threadsBefore);
    }
}

TEST(EngineRun, TheWindowShowsLoadingWhileInitRuns) {
    LoadedEngine engine;
    EngineWindowParams window = windowOf(640, 480);
    ASSERT_TRUE(engine.core->initialise(0, "Loading", &window, 33, 16));
    void* handle = nullptr;
    ASSERT_TRUE(engine.core->getWindowHandle(&handle));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(handle), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    int lit = -1;
    std::pair<SDL_SysWMinfo*, int*> probe {&info, &lit};
    TestGame game(engine.core);
    game.registerAll();
    // What the X server shows of the window while init works: the text in its middle.
    engine.core->addProcedure(kEngineProcInit, [](void* p) {
        auto* self = static_cast<std::pair<SDL_SysWMinfo*, int*>*>(p);
        Display* display = self->first->info.x11.display;
        XImage* image = XGetImage(display, self->first->info.x11.window, 160, 180, 320, 120, AllPlanes, ZPixmap);
        if (image == nullptr) return;
        *self->second = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 320; ++x) *self->second += (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
        XDestroyImage(image);
    }, &probe);
    game.onProcess = [&](int) { engine.core->quit(); };
    ASSERT_TRUE(engine.core->run());
    EXPECT_GT(lit, 100) << "no text in the middle of the window before init";
}

TEST(EngineRun, FreeEngineAlsoWorks) {
    LoadedEngine engine;
    ASSERT_TRUE(engine.core->initialise(0, "Free", nullptr, 33, 16));
    // Freed with its window still open, never run: everything goes with it.
    engine.free(engine.core);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    engine.free(nullptr);
    EngineCore* second = nullptr;
    ASSERT_EQ(engine.create(&second, 0, 1) & 0xFF, 1u);
    engine.free(second);
    EngineCore* wrongVersion = nullptr;
    EXPECT_EQ(engine.create(&wrongVersion, 0, 2) & 0xFF, 0u);
}

}  // namespace
