// Helpers for the engine tests: the built engine loaded the way the game loads it, a small
// test game that counts what the loop calls, and pixel read-back.
#pragma once

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineClock.h"
#include "external/Engine.h"

// Threads of this process right now.
inline int threadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

// The engine library, opened and released like the game does it.
class LoadedEngine {
public:
    LoadedEngine() {
        library = dlopen(VOXLANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            ADD_FAILURE() << "dlopen: " << dlerror();
            return;
        }
        create = reinterpret_cast<CreateEngineFunction>(dlsym(library, "CreateEngine"));
        free = reinterpret_cast<FreeEngineFunction>(dlsym(library, "FreeEngine"));
        EXPECT_NE(create, nullptr);
        EXPECT_NE(free, nullptr);
        if (create != nullptr) {
            EXPECT_EQ(create(&core, 0, 1) & 0xFF, 1u);
        }
    }
    ~LoadedEngine() { release(); }
    // Without FreeEngine, as the game does.
    void release() {
        if (library != nullptr) dlclose(library);
        library = nullptr;
        core = nullptr;
    }
    static bool stillLoaded() {
        void* again = dlopen(VOXLANE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        if (again != nullptr) dlclose(again);
        return again != nullptr;
    }
    // The core's loop runs by clock from its next run on (see engine/EngineClock.h).
    void useClock(const TEngineClock& clock) {
        using UseClock = void (*)(EngineCore*, const TEngineClock*);
        auto use = reinterpret_cast<UseClock>(dlsym(library, "EngineUseClock"));
        ASSERT_NE(use, nullptr) << dlerror();
        use(core, &clock);
    }
    template <class T>
    T* subsystem(uint32_t kind) {
        EngineSubsystem* found = nullptr;
        core->getSubsystem(kind, &found);
        return engineSubsystemAs<T>(found);
    }

    void* library = nullptr;
    CreateEngineFunction create = nullptr;
    FreeEngineFunction free = nullptr;
    EngineCore* core = nullptr;
};

// Clocks a test steps for the engine's loop: every wait moves the time on to its end at once,
// and nothing else moves it, so ticks and frames fall exactly on time however busy the machine
// is, and a run takes only the time its work does.
struct SteppedClock {
    std::chrono::steady_clock::time_point time{};
    TEngineClock engineClock() {
        return {[this] { return time; },
                [this](std::chrono::steady_clock::time_point until) { time = std::max(time, until); },
                [this] { return std::chrono::duration<double>(time.time_since_epoch()).count(); }};
    }
};

// A game in miniature: counts the calls, and lets a test act inside process and render.
struct TestGame {
    using Clock = std::chrono::steady_clock;

    explicit TestGame(EngineCore* core) : core(core) {}
    void registerAll() {
        core->addProcedure(kEngineProcInit, &TestGame::init, this);
        core->addProcedure(kEngineProcFree, &TestGame::free, this);
        core->addProcedure(kEngineProcProcess, &TestGame::process, this);
        core->addProcedure(kEngineProcRender, &TestGame::render, this);
    }

    static void init(void* p) { static_cast<TestGame*>(p)->calls.push_back("init"); }
    static void free(void* p) { static_cast<TestGame*>(p)->calls.push_back("free"); }
    static void process(void* p) {
        auto* game = static_cast<TestGame*>(p);
        game->processTimes.push_back(game->clock());
        if (game->calls.empty() || game->calls.back() != "process") game->calls.push_back("process");
        if (game->onProcess) game->onProcess(static_cast<int>(game->processTimes.size()) - 1);
    }
    static void render(void* p) {
        auto* game = static_cast<TestGame*>(p);
        ++game->renders;
        if (game->calls.empty() || game->calls.back() != "render") game->calls.push_back("render");
        if (game->onRender) game->onRender(game->renders - 1);
    }

    int count(const std::string& name) const {
        int n = 0;
        for (const std::string& call : calls) n += call == name;
        return n;
    }

    EngineCore* core;
    std::vector<std::string> calls;  // runs of the same call folded into one entry
    std::vector<Clock::time_point> processTimes;  // by clock, which a test may step itself
    std::function<Clock::time_point()> clock = &Clock::now;
    int renders = 0;
    std::function<void(int tick)> onProcess;
    std::function<void(int frame)> onRender;
};

inline EngineWindowParams windowOf(uint32_t width, uint32_t height) {
    EngineWindowParams params;
    params.width = width;
    params.height = height;
    return params;
}

struct Pixel {
    int red, green, blue;
};

// A pixel of the frame being drawn, counted from the top-left corner like the 2D mode.
inline Pixel readPixel(int x, int yFromTop) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    unsigned char rgba[4] = {};
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, viewport[3] - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

inline ::testing::AssertionResult near(Pixel got, Pixel want, int tolerance = 3) {
    if (std::abs(got.red - want.red) <= tolerance && std::abs(got.green - want.green) <= tolerance &&
        std::abs(got.blue - want.blue) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << got.red << "," << got.green << "," << got.blue
                                         << ") where (" << want.red << "," << want.green << "," << want.blue
                                         << ") was expected";
}

// Makes SDL deliver a key event to the engine's window, as the X server would.
inline void pushKey(SDL_Scancode scancode, bool down) {
    SDL_Event event {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&event);
}

// Sets an environment variable for the length of a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name) {
        if (const char* old = getenv(name)) previous = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (previous) {
            setenv(name, previous->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    const char* name;
    std::optional<std::string> previous;
};
