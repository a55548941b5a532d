// The loading frame's progress bar, as the X server shows it while the game's init works, and
// the player's request to stop, from the keyboard or by closing the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/EngineTestSupport.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The lower half of the window as shown, lit or not, row by row.
using Lit = std::vector<std::vector<bool>>;

Lit lowerHalf(const SDL_SysWMinfo& info) {
    Display* display = info.info.x11.display;
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, 0, kHeight / 2, kWidth, kHeight / 2, AllPlanes, ZPixmap);
    Lit lit(kHeight / 2, std::vector<bool>(kWidth, false));
    if (image == nullptr) return lit;
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth; ++x) lit[y][x] = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return lit;
}

struct TBarRun {
    int row = -1, from = 0, length = 0;
};

// The longest row of lit pixels side by side.
TBarRun longestRun(const Lit& lit) {
    TBarRun best;
    for (int y = 0; y < static_cast<int>(lit.size()); ++y)
        for (int x = 0, start = 0; x <= kWidth; ++x) {
            if (x < kWidth && lit[y][x]) continue;
            if (x - start > best.length) best = {y, start, x - start};
            start = x + 1;
        }
    return best;
}

int litIn(const Lit& lit, int row, int from, int length) {
    int n = 0;
    for (int x = from; x < from + length; ++x) n += lit[row][x];
    return n;
}

int litBelow(const Lit& lit, int row) {
    int n = 0;
    for (int y = row; y < static_cast<int>(lit.size()); ++y) n += litIn(lit, y, 0, kWidth);
    return n;
}

// The whole window as shown, lit or not, row by row.
Lit wholeWindow(const SDL_SysWMinfo& info, int width, int height) {
    Display* display = info.info.x11.display;
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, width, height, AllPlanes, ZPixmap);
    Lit lit(height, std::vector<bool>(width, false));
    if (image == nullptr) return lit;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) lit[y][x] = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return lit;
}

// A band of rows with something lit in them, and how far across it reaches.
struct TBand {
    int top = 0, height = 0, left = 0, right = 0;
};

// The bands of what `with` lights that `without` does not, top to bottom.
std::vector<TBand> bandsAdded(const Lit& with, const Lit& without) {
    std::vector<TBand> bands;
    bool inBand = false;
    for (int y = 0; y < static_cast<int>(with.size()); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < static_cast<int>(with[y].size()); ++x)
            if (with[y][x] && !without[y][x]) {
                if (left < 0) left = x;
                right = x;
            }
        if (left < 0) {
            inBand = false;
            continue;
        }
        if (!inBand) bands.push_back({y, 0, left, right});
        inBand = true;
        TBand& band = bands.back();
        band.height = y - band.top + 1;
        band.left = std::min(band.left, left);
        band.right = std::max(band.right, right);
    }
    return bands;
}

// Runs the engine with an init procedure that does what the test needs with the progress.
struct ProgressRun {
    LoadedEngine engine;
    SDL_SysWMinfo info {};
    EngineProgress* progress = nullptr;
    std::function<void()> during;
    std::function<void()> beforeRun;  // with the progress at hand, before the engine runs
    // The size asked for; once initialised, the size the window got (a screen smaller than the
    // size asked for gives a smaller window).
    int width = kWidth;
    int height = kHeight;

    void run() {
        EngineWindowParams window = windowOf(width, height);
        ASSERT_TRUE(engine.core->initialise(0, "Progress", &window, 33, 16));
        EngineWindowParams got;
        ASSERT_TRUE(engine.core->getWindowParams(&got));
        width = static_cast<int>(got.width);
        height = static_cast<int>(got.height);
        void* handle = nullptr;
        ASSERT_TRUE(engine.core->getWindowHandle(&handle));
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(handle), &info));
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        progress = engine.subsystem<EngineProgress>(kEngineSubsystemProgress);
        ASSERT_NE(progress, nullptr);
        engine.core->addProcedure(kEngineProcInit, [](void* p) {
            auto* self = static_cast<ProgressRun*>(p);
            self->during();
            self->engine.core->quit();
        }, this);
        if (beforeRun) beforeRun();
        ASSERT_TRUE(engine.core->run());
    }
};

TEST(EngineProgress, TheBarUnderTheTextFillsToTheFraction) {
    ProgressRun run;
    Lit full, half, none, unknown;
    run.during = [&] {
        bool cancel = true;
        for (auto [fraction, into] : {std::pair{1.0f, &full}, {0.5f, &half}, {0.0f, &none}, {-1.0f, &unknown}}) {
            EXPECT_TRUE(run.progress->showProgress(fraction, &cancel));
            EXPECT_FALSE(cancel);
            *into = lowerHalf(run.info);
        }
    };
    run.run();

    // What a full bar lights that an empty one does not: its filling.
    Lit filling = full;
    for (size_t y = 0; y < filling.size(); ++y)
        for (int x = 0; x < kWidth; ++x) filling[y][x] = full[y][x] && !none[y][x];
    const TBarRun bar = longestRun(filling);
    ASSERT_GT(bar.length, kWidth / 4) << "no bar under the text";
    EXPECT_NEAR(bar.from + bar.length / 2, kWidth / 2, 2) << "the bar is not centred";
    // Filled from the left: half of it at 0.5, none of it at 0.
    EXPECT_NEAR(litIn(half, bar.row, bar.from, bar.length / 2), bar.length / 2, 1);
    EXPECT_EQ(litIn(half, bar.row, bar.from + bar.length / 2 + 1, bar.length / 2 - 1), 0);
    EXPECT_EQ(litIn(none, bar.row, bar.from, bar.length), 0);
    // The percentage under the bar, and none when how far is not known, only a marker in it.
    EXPECT_GT(litBelow(half, bar.row + 12), 20);
    EXPECT_EQ(litBelow(unknown, bar.row + 12), 0);
    const int marker = litIn(unknown, bar.row, bar.from, bar.length);
    EXPECT_GT(marker, 0);
    EXPECT_LT(marker, bar.length / 4);
}

TEST(EngineProgress, EscapeOrAClosedWindowAsksToStopOnce) {
    ProgressRun run;
    std::vector<bool> asked;
    run.during = [&] {
        auto show = [&] {
            bool cancel = false;
            run.progress->showProgress(0.5f, &cancel);
            asked.push_back(cancel);
        };
        show();                               // nothing yet
        pushKey(SDL_SCANCODE_SPACE, true);    // another key is no request
        show();
        pushKey(SDL_SCANCODE_ESCAPE, true);
        show();                               // Escape went down
        show();                               // still held: no new request
        pushKey(SDL_SCANCODE_ESCAPE, false);
        pushKey(SDL_SCANCODE_ESCAPE, true);
        show();                               // down again
        SDL_Event close {};
        close.type = SDL_QUIT;
        SDL_PushEvent(&close);
        show();                               // the window closed
    };
    run.run();
    EXPECT_THAT(asked, ::testing::ElementsAre(false, false, true, false, true, true));
}

// The lines under the bar: each at least 2.5 % of the window's height, centred, inside the
// window's width at every size; at 800 x 600 the longest the game gives fits on one row, and
// one too long for any window wraps at its spaces rather than running off the edges.
TEST(EngineProgress, TheLinesUnderTheBarStandTallAndFitTheWindow) {
    const std::string longest = "Press \"Escape\", \"P\", \"Start\" or \"B\" to cancel.";
    const std::string lines = "Analysing the music\n" + longest + "\nOnly the first 3 hours will be ridden.";
    const std::string tooLong = "Press \"Escape\", \"Keypad Enter\", \"Start\", \"B\", \"Right shoulder\" or "
                                "\"Left shoulder\" to cancel, or close the window.";
    struct Case {
        int width, height;
        std::string lines;
        size_t rows;  // bands of text under the bar
    };
    const Case cases[] = {
        {800, 600, lines, 3}, {1024, 768, lines, 3}, {1920, 1200, lines, 3},
        {1920, 1080, lines, 3}, {800, 600, tooLong, 3}, {1024, 768, tooLong, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.lines.substr(0, 20));
        ProgressRun run;
        run.width = c.width;
        run.height = c.height;
        Lit without, with, cleared;
        run.during = [&] {
            bool cancel = false;
            run.progress->showProgress(0.5f, &cancel);
            without = wholeWindow(run.info, run.width, run.height);
            EXPECT_TRUE(run.progress->setProgressLines(c.lines.c_str()));
            run.progress->showProgress(0.5f, &cancel);
            with = wholeWindow(run.info, run.width, run.height);
            EXPECT_TRUE(run.progress->setProgressLines(nullptr));
            run.progress->showProgress(0.5f, &cancel);
            cleared = wholeWindow(run.info, run.width, run.height);
        };
        run.run();
        if (::testing::Test::HasFatalFailure()) return;
        const int width = run.width, height = run.height;
        SCOPED_TRACE("got a window of " + std::to_string(width) + "x" + std::to_string(height));
        const std::vector<TBand> bands = bandsAdded(with, without);
        // How a long line wraps depends on the size the window got; on a smaller screen than the
        // one asked for, two or three rows, all of them whole.
        if (width == c.width && height == c.height)
            ASSERT_EQ(bands.size(), c.rows);
        else
            ASSERT_TRUE(bands.size() == 2 || bands.size() == 3) << bands.size() << " rows";
        EXPECT_GT(bands.front().top, height / 2) << "the lines are not under the bar";
        for (const TBand& band : bands) {
            EXPECT_GE(band.height, height * 0.025) << "row at " << band.top;
            EXPECT_GT(band.left, 0) << "row at " << band.top;
            EXPECT_LT(band.right, width - 1) << "row at " << band.top;
            EXPECT_NEAR(band.left + band.right, width, 12) << "row at " << band.top << " is not centred";
            EXPECT_LT(band.top + band.height, height) << "row at " << band.top;
        }
        EXPECT_TRUE(bandsAdded(cleared, without).empty()) << "the lines stayed after they were cleared";
    }
}

// The frame the window shows while the game's init works, before its first report: already
// the empty bar, its 0 % and the lines the game gave before the run, exactly the frame the
// first report at 0 draws. The init reads the window back, so no timing is involved.
TEST(EngineProgress, TheFirstFrameHoldsTheEmptyBarAndTheLinesGivenBeforeTheRun) {
    const std::string lines = "Analysing the music\nPress \"Escape\" to cancel.";
    ProgressRun run;
    Lit first, reported, bare;
    run.beforeRun = [&] { EXPECT_TRUE(run.progress->setProgressLines(lines.c_str())); };
    run.during = [&] {
        first = wholeWindow(run.info, kWidth, kHeight);
        bool cancel = false;
        run.progress->showProgress(0.0f, &cancel);
        reported = wholeWindow(run.info, kWidth, kHeight);
        run.progress->setProgressLines(nullptr);
        run.progress->showProgress(0.0f, &cancel);
        bare = wholeWindow(run.info, kWidth, kHeight);
    };
    run.run();
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_TRUE(first == reported) << "the first frame is not the progress frame at 0 with its lines";
    // Under the text: the bar's outline, the percentage and the two lines.
    const std::vector<TBand> added = bandsAdded(first, bare);
    EXPECT_EQ(added.size(), 2u) << "the lines are missing from the first frame";
    const TBarRun bar = longestRun(first);
    EXPECT_GT(bar.length, kWidth / 4) << "no bar on the first frame";
    EXPECT_GT(bar.row, kHeight / 2) << "no bar under the text on the first frame";

}

// The loading frame's glyphs: the lower-case letters with tails hang them below the baseline
// (two glyph pixels) from the x-height, so "g" and "q" are not the "9" they looked like when
// squeezed above it, and the comma dips below too; the others stand on the baseline.
TEST(EngineProgress, DescendersHangBelowTheBaselineAndReadAsLetters) {
    constexpr int kLinesScale = 2;  // at 640 x 480: max(2, ceil(480 x 2.5 % / 7))
    struct Case {
        std::string text;
        bool fromXHeight;  // its top at the x-height rather than the cap height
        int below;         // glyph pixels under the baseline
    };
    const Case cases[] = {{"x", true, 0}, {"a", true, 0}, {"9", false, 0}, {"H", false, 0}, {"g", true, 2},
                          {"p", true, 2}, {"q", true, 2}, {"y", true, 2}, {"j", false, 2}, {",", true, 1}};
    std::vector<TBand> bands;
    Lit bare;
    std::vector<Lit> shapes;
    ProgressRun run;
    run.during = [&] {
        bool cancel = false;
        run.progress->showProgress(0.5f, &cancel);
        bare = wholeWindow(run.info, kWidth, kHeight);
        for (const Case& c : cases) {
            run.progress->setProgressLines(c.text.c_str());
            run.progress->showProgress(0.5f, &cancel);
            const Lit with = wholeWindow(run.info, kWidth, kHeight);
            // All it lights, top to bottom (the dot of a "j" stands apart from its stem).
            const std::vector<TBand> added = bandsAdded(with, bare);
            TBand all;
            if (!added.empty()) {
                all = added.front();
                for (const TBand& band : added) {
                    all.left = std::min(all.left, band.left);
                    all.right = std::max(all.right, band.right);
                }
                all.height = added.back().top + added.back().height - all.top;
            }
            bands.push_back(all);
            shapes.push_back(with);
        }
    };
    run.run();
    if (::testing::Test::HasFatalFailure()) return;
    const TBand& x = bands[0];
    const TBand& capital = bands[3];
    ASSERT_GT(x.height, 0);
    const int baseline = x.top + x.height;  // the row under the last one "x" lights
    ASSERT_EQ(capital.top + capital.height, baseline);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        ASSERT_GT(bands[i].height, 0) << "nothing drawn";
        if (cases[i].text != ",") {
            EXPECT_EQ(bands[i].top, cases[i].fromXHeight ? x.top : capital.top);
        }
        EXPECT_EQ(bands[i].top + bands[i].height, baseline + cases[i].below * kLinesScale);
    }
    // And "g" and "q" are not a "9" set lower: their own pixels, each cut to what it lights,
    // differ from the 9's.
    auto shapeOf = [&](size_t i) {
        const TBand& band = bands[i];
        Lit shape;
        for (int y = band.top; y < band.top + band.height; ++y)
            shape.emplace_back(shapes[i][y].begin() + band.left, shapes[i][y].begin() + band.right + 1);
        return shape;
    };
    for (size_t letter : {size_t {4}, size_t {6}}) {
        SCOPED_TRACE(cases[letter].text);
        EXPECT_NE(shapeOf(letter), shapeOf(2));
    }
}

}  // namespace
