// The render procedure as the engine sees it: the 3D half's engine calls and the whole overlay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tests/game/RideTicks.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

class Render : public RideTicks {
protected:
    void SetUp() override {
        RideTicks::SetUp();
        // Drawing calls such as drawPoint, drawRect and the font calls reach engineRecord().calls
        // only with this flag on; it is set after the base setup, and every frame these tests read
        // relies on it.
        engineRecord().recordDrawing = true;
    }

    // The calls of the last frame, with each run of drawPoint calls folded into one line.
    static std::vector<std::string> lastFrame(bool foldPoints = true) {
        const auto& calls = engineRecord().calls;
        // Searching backwards finds the last "render called"; base() of that reverse iterator is
        // the call just after it. With no render in the log, rend().base() is begin(), so the
        // whole log is scanned.
        auto from = std::find(calls.rbegin(), calls.rend(), "render called").base();
        std::vector<std::string> frame;
        size_t points = 0;
        // A frame ends at the next process or free call, or at the end of the log.
        for (auto it = from; it != calls.end() && *it != "process called" && *it != "free called"; ++it) {
            // rfind(prefix, 0) == 0 is a starts-with test.
            if (foldPoints && it->rfind("drawPoint ", 0) == 0) {
                ++points;
                continue;
            }
            // A pending run of points is written as one "N points" line before the next other
            // call; the spectrum's 8192 drawPoint calls between begin2D and the score become "8192
            // points".
            if (points > 0) frame.push_back(std::to_string(points) + " points");
            points = 0;
            frame.push_back(*it);
        }
        return frame;
    }

    // One paused frame with the overlay state set by hand (a paused tick changes nothing).
    std::vector<std::string> overlayOf(int32_t hitTimer, int32_t combo, uint8_t comboColour, int32_t score,
                                       bool paused) {
        // Clearing the log leaves only this ride's calls for lastFrame to search.
        engineRecord().calls.clear();
        // The first callback pauses the game, so its tick leaves the hand-set timer, combo and
        // score alone; the second sets paused to the caller's value, which decides whether the
        // pause texts are drawn. The lambdas capture by reference, which holds only because ride
        // runs them before returning.
        ride({{{}, [&](CGame& g) {
                   g.paused = true;
                   g.hitTimer = hitTimer;
                   g.combo = combo;
                   g.comboColour = comboColour;
                   g.score = score;
               },
               [&](CGame& g) { g.paused = paused; }}});
        std::vector<std::string> frame = lastFrame();
        // The overlay starts at begin2D; without one, begin is end and the result is empty.
        auto begin = std::find(frame.begin(), frame.end(), "begin2D");
        return {begin, frame.end()};
    }
};

// Each text is centred at 8 pixels a character: "PAUSE" is 40 wide, so x = (800 - 40) / 2 = 380,
// and the 22-character quit line gives (800 - 176) / 2 = 312. Lines are 16 apart.
const std::vector<std::string> kPauseScreen = {
    "font measureText PAUSE",
    "font drawText 380 284 PAUSE (1,1,1,1) 0 0",
    "font measureText Press \"Enter\" to quit.",
    "font drawText 312 300 Press \"Enter\" to quit. (1,1,1,1) 0 0",
    "font measureText Press \"Space\" to continue.",
    "font drawText 296 316 Press \"Space\" to continue. (1,1,1,1) 0 0",
};

// The engine's calls of a frame, and among the scene's OpenGL calls the glider's own, in the
// ride's order: the matrix pushed, sphere mapping on, white, the surface bound, the mesh placed
// and drawn, then all of it put back in turn.
TEST_F(Render, SceneBindsTexturesAroundStarsAndGliderThenTheOverlayFollows) {
    // With GL recording on, gl calls are logged too; the copy_if below drops them by their "gl"
    // prefix so engineCalls holds engine calls only.
    engineRecord().recordGl = true;
    const auto finished = ride({{}});
    const auto frame = lastFrame();
    std::vector<std::string> engineCalls;
    std::copy_if(frame.begin(), frame.end(), std::back_inserter(engineCalls),
                 [](const std::string& call) { return call.rfind("gl", 0) != 0; });
    // Asserting the size first keeps the eight-element slice inside the vector.
    ASSERT_GE(engineCalls.size(), 8u);
    EXPECT_THAT(std::vector<std::string>(engineCalls.begin(), engineCalls.begin() + 8),
                ElementsAre("getWindowParams", "bindTexture null 0", "bindTexture data.zip|star.png 0",
                            "bindTexture data.zip|surface.bmp 0", "mesh draw", "bindTexture null 0", "begin2D",
                            "8192 points"));
    EXPECT_EQ(engineCalls.back(), "end2D");

    // From the end of the stars (their blending switched off) to the overlay.
    const auto overlay = std::find(frame.begin(), frame.end(), "begin2D");
    // Searching backwards from begin2D finds the last glDisable GL_BLEND before the overlay;
    // base() of the match is the call after it, the glider's first.
    const auto starsDone = std::find(std::make_reverse_iterator(overlay), frame.rend(), "glDisable GL_BLEND");
    ASSERT_NE(starsDone, frame.rend());
    std::vector<std::string> glider(starsDone.base(), overlay);
    ASSERT_EQ(glider.size(), 15u) << ::testing::PrintToString(glider);
    // The translation's x and y depend on where the glider is, but z is always -3.5; the line is
    // then cut to its name so the whole list can be compared exactly.
    EXPECT_THAT(glider[5], ::testing::MatchesRegex("glTranslatef [-0-9.e]+ [-0-9.e]+ -3.5"));
    glider[5] = "glTranslatef";
    char roll[64];
    // %.9g prints the float to full precision, the form the expected rotate line must match.
    std::snprintf(roll, sizeof roll, "glRotatef %.9g 1 0 0", finished->playerAngle + 90.0f);
    EXPECT_THAT(glider, ElementsAre("glPushMatrix", "glEnable GL_TEXTURE_GEN_S", "glEnable GL_TEXTURE_GEN_T",
                                    "glColor4f 1 1 1 1", "bindTexture data.zip|surface.bmp 0", "glTranslatef",
                                    "glRotatef 90 0 0 1", "glRotatef 180 1 0 0", "glRotatef 90 0 1 0", roll,
                                    "mesh draw", "bindTexture null 0", "glDisable GL_TEXTURE_GEN_S",
                                    "glDisable GL_TEXTURE_GEN_T", "glPopMatrix"));
}

// Far to near, each sprite bound only where it changes; the combo follows the palette. The
// options are the process-wide ones a ride copies when it starts.
TEST_F(Render, StarShapesBindEachColoursSpriteAndThePaletteColoursTheCombo) {
    // The options are process-wide, so they are saved here and restored after the ride, leaving
    // later tests unaffected.
    const TRideOptions before = rideOptions();
    rideOptions().starShapes = true;
    rideOptions().colourBlindPalette = true;
    ride({{{}, [](CGame& g) {
               g.paused = true;
               g.combo = 2;
               g.comboColour = 1;
               // Nearest first: drawn blue, blue, green, red, red.
               g.trekRings = {starRing(0, 0, -3.0f), starRing(0, 0, -4.0f), starRing(0, 1, -5.0f),
                              starRing(0, 2, -6.0f), starRing(0, 2, -7.0f)};
           },
           nullptr}});
    rideOptions() = before;
    const auto frame = lastFrame();
    ASSERT_GE(frame.size(), 6u);
    // Index 2 binds star.png in every frame (the previous test shows it without star shapes);
    // after it, five rings in three colour runs bind three sprites, one for each run.
    EXPECT_THAT(std::vector<std::string>(frame.begin(), frame.begin() + 6),
                ElementsAre("getWindowParams", "bindTexture null 0", "bindTexture data.zip|star.png 0",
                            "bindTexture data.zip|star-diamond.png 0", "bindTexture data.zip|star-ring.png 0",
                            "bindTexture data.zip|star.png 0"));
    // Under the colour-blind palette, colour 1 draws the combo in (0.2745, 0.8235, 1) instead of
    // the plain green (0, 1, 0) of the next tests. Its alpha 0.784 is 200/255.
    EXPECT_NE(std::find(frame.begin(), frame.end(), "font drawText 368 134 x2 (0.274509817,0.823529422,1,0.784313738) 0 0"),
              frame.end());
}

TEST_F(Render, FreshHitWhilePausedShowsFlashPenaltyAndPauseTextsOnTop) {
    // hitTimer 50 shows in two alphas: the flash at 50/255 = 0.196 and the penalty at (100 +
    // 50)/255 = 0.588. At scale 4 "x1" is 64 wide, so x = 368; at scale 3 "-100" is 96 wide, so x
    // = 352.
    std::vector<std::string> expected = {
        "begin2D",
        "drawRect 0 0 800 600 (1,0,0,0.196078435) 1",
        "8192 points",
        "font measureText -250",
        "font drawText 384 10 -250 (0,0,1,1) 0 0",
        "font setScale 4",
        "font measureText x1",
        "font drawText 368 134 x1 (1,0,0,0.784313738) 0 0",
        "font setScale 1",
        "font setScale 3",
        "font measureText -100",
        "font drawText 352 252 -100 (1,0,0,0.588235319) 0 0",
        "font setScale 1",
    };
    // The pause texts come last, drawn over the flash and the other texts.
    expected.insert(expected.end(), kPauseScreen.begin(), kPauseScreen.end());
    expected.push_back("end2D");
    EXPECT_THAT(overlayOf(50, 1, 0, -250, true), ElementsAreArray(expected));
}

// The pause screen names the keys the player bound, and a controller's buttons while one is
// in use; with the default keys and no controller its texts are the game's own.
TEST_F(Render, PauseTextsNameTheBoundKeysAndAControllersButtons) {
    struct Case {
        const char* what;
        uint32_t resumeKey, endKey;
        uint32_t resumePad, endPad;
        uint32_t controllers;
        const char* quit;
        const char* goOn;
    };
    // The default bindings come from a fresh TRideControls, so the cases using space and enter
    // follow whatever the defaults are.
    const TRideControls defaults;
    const uint32_t space = defaults.keys[kActionResume], enter = defaults.keys[kActionEnd];
    const Case cases[] = {
        {"default keys", space, enter, kEnginePadA, kEnginePadB, 0, "Press \"Enter\" to quit.",
         "Press \"Space\" to continue."},
        {"go on R, end Q", 0x13, 0x10, kEnginePadA, kEnginePadB, 0, "Press \"Q\" to quit.", "Press \"R\" to continue."},
        {"default keys, a controller", space, enter, kEnginePadA, kEnginePadB, 1, "Press \"Enter\" or \"B\" to quit.",
         "Press \"Space\" or \"A\" to continue."},
        {"rebound keys and buttons, two controllers", 0x13, 0xC5, kEnginePadRightShoulder, kEnginePadBack, 2,
         "Press \"Pause\" or \"Back\" to quit.", "Press \"R\" or \"Right shoulder\" to continue."},
        {"rebound buttons, no controller", space, enter, kEnginePadX, kEnginePadY, 0, "Press \"Enter\" to quit.",
         "Press \"Space\" to continue."},
    };
    // Every case sets all four bindings and the controller count, so nothing carries over from the
    // case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engineRecord().offerControls = true;
        engineRecord().controllers = c.controllers;
        rideOptions().controls.keys[kActionResume] = c.resumeKey;
        rideOptions().controls.keys[kActionEnd] = c.endKey;
        rideOptions().controls.pad[kActionResume] = c.resumePad;
        rideOptions().controls.pad[kActionEnd] = c.endPad;
        std::vector<std::string> drawn;
        // With hitTimer -1 and combo 0 there is no flash, combo or penalty; the score is blue, so
        // only the pause texts are drawn in white (1,1,1,1).
        for (const std::string& call : overlayOf(-1, 0, 5, 0, true))
            if (call.rfind("font drawText", 0) == 0 && call.find("(1,1,1,1)") != std::string::npos) drawn.push_back(call);
        auto line = [](int x, int y, const std::string& text) {
            return "font drawText " + std::to_string(x) + " " + std::to_string(y) + " " + text + " (1,1,1,1) 0 0";
        };
        // 8 pixels a character at scale 1: the 18-character "Press \"Q\" to quit." is 144 wide, so
        // x = (800 - 144) / 2 = 328.
        const auto width = [](const char* text) { return static_cast<int>(std::string(text).size()) * 8; };
        EXPECT_THAT(drawn, ElementsAre(line(380, 284, "PAUSE"), line((800 - width(c.quit)) / 2, 300, c.quit),
                                       line((800 - width(c.goOn)) / 2, 316, c.goOn)));
    }
    // The options are reset to defaults so the bindings of the last case don't reach later tests.
    rideOptions() = TRideOptions {};
}

TEST_F(Render, OverlayTextsFollowTheRideState) {
    struct Case {
        const char* what;
        int32_t hitTimer, combo;
        uint8_t comboColour;
        int32_t score;
        std::vector<std::string> between;  // after the points and the score, before end2D
        const char* scoreLine;
        const char* flash;  // the drawRect line, or null for none
    };
    const Case cases[] = {
        {"nothing to show", -1, 0, 5, 0, {}, "font drawText 396 10 0 (0,0,1,1) 0 0", nullptr},
        {"green combo of 2", -1, 2, 1, 1234,
         {"font setScale 4", "font measureText x2", "font drawText 368 134 x2 (0,1,0,0.784313738) 0 0",
          "font setScale 1"},
         "font drawText 384 10 1234 (0,0,1,1) 0 0", nullptr},
        {"blue combo", -1, 1, 2, 0,
         {"font setScale 4", "font measureText x1", "font drawText 368 134 x1 (0,0,1,0.784313738) 0 0",
          "font setScale 1"},
         "font drawText 396 10 0 (0,0,1,1) 0 0", nullptr},
        {"combo of no colour", -1, 3, 5, 0,
         {"font setScale 4", "font measureText x3", "font drawText 368 134 x3 (1,1,1,1) 0 0", "font setScale 1"},
         "font drawText 396 10 0 (0,0,1,1) 0 0", nullptr},
        {"last tick of immunity", 0, 0, 5, -100,
         {"font setScale 3", "font measureText -100", "font drawText 352 252 -100 (1,0,0,0.392156869) 0 0",
          "font setScale 1"},
         "font drawText 384 10 -100 (0,0,1,1) 0 0", "drawRect 0 0 800 600 (1,0,0,0) 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fixed order: begin2D, the flash if any, the spectrum points, the score measured and
        // drawn, then the combo and penalty, then end2D.
        std::vector<std::string> expected = {"begin2D"};
        if (c.flash) expected.push_back(c.flash);
        expected.push_back("8192 points");
        expected.push_back("font measureText " + std::to_string(c.score));
        expected.push_back(c.scoreLine);
        expected.insert(expected.end(), c.between.begin(), c.between.end());
        expected.push_back("end2D");
        // These frames are unpaused, so no pause texts follow.
        EXPECT_THAT(overlayOf(c.hitTimer, c.combo, c.comboColour, c.score, false), ElementsAreArray(expected));
    }
}

TEST_F(Render, SpectrumDotsMirrorEachBinOnAllFourEdges) {
    song.playSpectrum[5] = 0.03125f;  // a dot of size 1, 62.5 pixels in from each edge
    ride({{}});
    std::vector<std::string> points;
    for (const std::string& line : lastFrame(false))
        if (line.rfind("drawPoint ", 0) == 0) points.push_back(line);
    // 8192 is 1024 bins at 8 points each: two points, one to either side of the middle, on each of
    // the four edges. Bin k is offset k pixels, so bin 5 (points 40 to 47) sits at 405 and 395,
    // and bin 0's pair coincide.
    ASSERT_EQ(points.size(), 8192u);
    EXPECT_THAT(std::vector<std::string>(points.begin(), points.begin() + 8),
                ElementsAre("drawPoint 400 0 (1,1,1,1) 0", "drawPoint 400 0 (1,1,1,1) 0",
                            "drawPoint 400 600 (1,1,1,1) 0", "drawPoint 400 600 (1,1,1,1) 0",
                            "drawPoint 0 300 (1,1,1,1) 0", "drawPoint 0 300 (1,1,1,1) 0",
                            "drawPoint 800 300 (1,1,1,1) 0", "drawPoint 800 300 (1,1,1,1) 0"));
    EXPECT_THAT(std::vector<std::string>(points.begin() + 40, points.begin() + 48),
                ElementsAre("drawPoint 405 62.5 (1,1,1,1) 1", "drawPoint 395 62.5 (1,1,1,1) 1",
                            "drawPoint 405 537.5 (1,1,1,1) 1", "drawPoint 395 537.5 (1,1,1,1) 1",
                            "drawPoint 62.5 295 (1,1,1,1) 1", "drawPoint 62.5 305 (1,1,1,1) 1",
                            "drawPoint 737.5 295 (1,1,1,1) 1", "drawPoint 737.5 305 (1,1,1,1) 1"));
    // Bins beyond half the window are sent all the same, outside it.
    EXPECT_EQ(points[8 * 1023 + 1], "drawPoint -623 0 (1,1,1,1) 0");
    // Bin 1023 is offset 1023 pixels: 400 - 1023 = -623 on the top edge and 300 - 1023 = -723 on
    // the left one.
    EXPECT_EQ(points[8 * 1023 + 4], "drawPoint 0 -723 (1,1,1,1) 0");
}

TEST_F(Render, GliderHistoryMovesOnOncePerFrame) {
    // Three frames take the cursor 23, 24, 0, 1, so it wraps after 24.
    rideHistory().centreHistoryCursor = 23;
    ride({{}, {}, {}});
    EXPECT_EQ(rideHistory().centreHistoryCursor, 1u);
}

TEST_F(Render, EmptyPackDrawsWhatCanBeDrawn) {
    // With an empty pack all four texture binds are null and no mesh or font call is made, even
    // paused with a combo; the flash (alpha 20/255 for hitTimer 20) and the points are still
    // drawn.
    engineRecord().emptyPack = true;
    ride({{{}, [](CGame& g) { g.paused = true; g.hitTimer = 20; g.combo = 2; }, nullptr}});
    EXPECT_THAT(lastFrame(), ElementsAre("getWindowParams", "bindTexture null 0", "bindTexture null 0",
                                         "bindTexture null 0", "bindTexture null 0", "begin2D",
                                         "drawRect 0 0 800 600 (1,0,0,0.0784313753) 1", "8192 points", "end2D"));
}

}  // namespace
