// Opening the window: what it reports, what it clamps, and how it fails without a display or
// without OpenGL. Also the subsystems, the native handle and the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <stdlib.h>

#include <fstream>
#include <optional>

#include "tests/engine/EngineTestSupport.h"

using ::testing::HasSubstr;

namespace {

// Returns the file's last non-empty line, or an empty string if the file can't be opened or holds
// only blank lines; the log test uses it to find the newest entry.
std::string lastLine(const std::string& path) {
    std::ifstream file(path);
    std::string line, last;
    while (std::getline(file, line))
        if (!line.empty()) last = line;
    return last;
}

// Each case breaks video through one environment variable, so initialise fails; run must then
// return false without calling any registered procedure, report the cause on stderr, leave SDL
// video shut and clear the window handle.
TEST(EngineWindow, WithoutADisplayOrOpenGLRunReturnsAtOnceCallingNothing) {
    struct Case {
        const char* what;
        const char* driver;  // "": SDL tries its drivers in turn, down to one that shows nothing
        const char* variable;
        const char* value;
        const char* message;
    };
    // The cases point DISPLAY at a display number the test expects to find nothing at, or
    // SDL_OPENGL_LIBRARY at a path that does not exist.
    const Case cases[] = {
        {"no display", "x11", "DISPLAY", ":4321", "no display"},
        {"no display, any driver", "", "DISPLAY", ":4321", "no display"},
        {"no OpenGL", "x11", "SDL_OPENGL_LIBRARY", "/nonexistent/libGL.so.1", "OpenGL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv driver("SDL_VIDEODRIVER", c.driver);
        ScopedEnv broken(c.variable, c.value);
        LoadedEngine engine;
        ASSERT_NE(engine.core, nullptr);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(engine.core->initialise(0, "Nowhere", nullptr, 33, 16));
        TestGame game(engine.core);
        game.registerAll();
        // If the loop starts anyway, quitting at the first tick keeps the test from hanging, and
        // the recorded "process" call makes the calls check below fail.
        game.onProcess = [&](int) { engine.core->quit(); };  // should it run after all
        EXPECT_FALSE(engine.core->run());
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(game.calls.empty());
        EXPECT_THAT(said, HasSubstr("Can't open the game window"));
        EXPECT_THAT(said, HasSubstr(c.message));
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
        // The handle starts non-null, the engine's own address, so the check below shows that
        // getWindowHandle wrote null rather than leaving the value alone.
        void* handle = &engine;
        EXPECT_FALSE(engine.core->getWindowHandle(&handle));
        EXPECT_EQ(handle, nullptr);
    }
}

// The usable bounds of display 0 are read with video up only for the query; they set the expected
// sizes of the oversized cases.
TEST(EngineWindow, SizesAreClampedToTheScreenAndAMinimum) {
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Rect usable {};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    struct Case {
        uint32_t width, height;
        uint32_t wantWidth, wantHeight;
    };
    // A fitting size is kept, zero rises to the 320x240 minimum, and an oversized request is cut
    // to the usable bounds; 0xFFFFFFFF by 300 keeps its height, so each side is clamped on its
    // own.
    const Case cases[] = {
        {640, 480, 640, 480},
        {0, 0, 320, 240},
        {100000, 100000, static_cast<uint32_t>(usable.w), static_cast<uint32_t>(usable.h)},
        {0xFFFFFFFFu, 300, static_cast<uint32_t>(usable.w), 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        LoadedEngine engine;
        EngineWindowParams asked = windowOf(c.width, c.height);
        ASSERT_TRUE(engine.core->initialise(0, "Sizes", &asked, 33, 16));
        EngineWindowParams got;
        EXPECT_TRUE(engine.core->getWindowParams(&got));
        const uint32_t width = got.width, height = got.height;  // copies: the record is byte-packed
        EXPECT_EQ(width, c.wantWidth);
        EXPECT_EQ(height, c.wantHeight);
    }
}

// Fullscreen ignores the 800x600 asked for and takes the desktop mode's size; the 4 samples asked
// for come back as 1.
TEST(EngineWindow, FullscreenTakesTheDesktopAndReportsItsSize) {
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_DisplayMode desktop {};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    LoadedEngine engine;
    EngineWindowParams asked = windowOf(800, 600);
    asked.fullscreen = 1;
    asked.multisampling = 4;
    ASSERT_TRUE(engine.core->initialise(0, "Fullscreen", &asked, 33, 16));
    EngineWindowParams got;
    ASSERT_TRUE(engine.core->getWindowParams(&got));
    const uint32_t width = got.width, height = got.height, samples = got.multisampling;
    const int fullscreen = got.fullscreen;
    EXPECT_EQ(width, static_cast<uint32_t>(desktop.w));
    EXPECT_EQ(height, static_cast<uint32_t>(desktop.h));
    EXPECT_EQ(fullscreen, 1);
    // And the X server agrees, even with no window manager to carry out the fullscreen request.
    void* handle = nullptr;
    ASSERT_TRUE(engine.core->getWindowHandle(&handle));
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's SDL version in info.version and fails without it.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(handle), &info));
    XWindowAttributes shown {};
    // XGetWindowAttributes returns zero on failure; the size checked below comes from the X
    // server, not from SDL's own record of the window.
    ASSERT_NE(XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &shown), 0);
    EXPECT_EQ(shown.width, desktop.w);
    EXPECT_EQ(shown.height, desktop.h);
    // Mesa's software renderer draws the tests: there multisampling is left off.
    EXPECT_EQ(samples, 1u);
}

// Every kind the engine serves yields its subsystem after initialise, the handle is the SDL
// window, and its title is the caption passed in.
TEST(EngineWindow, SubsystemsHandleAndCaption) {
    LoadedEngine engine;
    ASSERT_TRUE(engine.core->initialise(0, "Sonorail", nullptr, 33, 16));
    EXPECT_TRUE(engine.core->configureCore(0));
    EXPECT_NE(engine.subsystem<EngineRender>(kEngineSubsystemRender), nullptr);
    EXPECT_NE(engine.subsystem<EngineInput>(kEngineSubsystemInput), nullptr);
    EXPECT_NE(engine.subsystem<EngineResourceManager>(kEngineSubsystemResources), nullptr);
    EXPECT_NE(engine.subsystem<EngineMixer>(kEngineSubsystemMixer), nullptr);  // ours, kind 4
    EXPECT_NE(engine.subsystem<EngineProgress>(kEngineSubsystemProgress), nullptr);  // ours, kind 5
    EXPECT_NE(engine.subsystem<EngineControls>(kEngineSubsystemControls), nullptr);  // ours, kind 6
    EXPECT_EQ(engine.subsystem<EngineInput>(kEngineSubsystemRender), nullptr);  // checked casts hold
    // Kinds 2, 7 and 99 have no subsystem: getSubsystem returns false and writes null.
    for (uint32_t missing : {2u, 7u, 99u}) {
        EngineSubsystem* none = nullptr;
        EXPECT_FALSE(engine.core->getSubsystem(missing, &none));
        EXPECT_EQ(none, nullptr);
    }
    void* handle = nullptr;
    ASSERT_TRUE(engine.core->getWindowHandle(&handle));
    // Looking the window up by its ID and getting the same pointer back shows the handle is a
    // window SDL knows.
    auto* window = static_cast<SDL_Window*>(handle);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Sonorail");
    EXPECT_EQ(SDL_GetWindowFromID(SDL_GetWindowID(window)), window);
}

// A newline inside the message becomes a space, severity 3 prints as "error" and the source as
// "Game:254"; a null message and source print as "(null)" and "?", and the unnamed severity 7 as
// "severity-7".
TEST(EngineWindow, LogWritesOneLinePerMessageToTheFileAndStderr) {
    LoadedEngine engine;
    ::testing::internal::CaptureStderr();
    engine.core->log("Can't init BASS!\nsecond half", 3, "Game", 254);
    engine.core->log(nullptr, 7, nullptr, 0);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, HasSubstr(" error Game:254 Can't init BASS! second half\n"));
    EXPECT_THAT(said, HasSubstr(" severity-7 ?:0 (null)\n"));

    // The loop keeps the last line holding the message, so an older entry with the same text in
    // the log file does not count; the file's lines start with a millisecond timestamp.
    std::string path = std::string(TESTS_DIR) + "/sonorail.log";
    std::ifstream file(path);
    std::string line, found;
    while (std::getline(file, line))
        if (line.find("Can't init BASS! second half") != std::string::npos) found = line;
    EXPECT_THAT(found, ::testing::MatchesRegex(
                           R"(^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} error Game:254 .*)"));
    EXPECT_THAT(lastLine(path), HasSubstr("(null)"));
}

}  // namespace
