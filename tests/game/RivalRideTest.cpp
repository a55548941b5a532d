// A friend's ride raced beside the player's: asked for once when the launcher set a finder,
// whatever the ghost option says; its glider drawn at its recorded angle in a tint of its own
// with the friend's name under it, and its lead on a line of its own under the score.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ColourVision.h"
#include "engine/Render.h"
#include "game/GhostDrawing.h"
#include "game/GhostLook.h"
#include "game/RideGhost.h"
#include "game/RideRival.h"
#include "game/RideTexts.h"
#include "game/StarLook.h"
#include "platform/EndRequest.h"
#include "tests/game/RideTicks.h"

namespace {

std::string num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string colourCall(const EngineColour& c) {
    return "glColor4f " + num(c.red) + " " + num(c.green) + " " + num(c.blue) + " " + num(c.alpha);
}

TEST(RivalName, ShownAsTheFontCanDrawItAndNoLongerThanSixteenCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ann", "Ann"},
        {"Jos\xc3\xa9 M\xc3\xbcller", "Jos\xc3\xa9 M\xc3\xbcller"},  // Latin-1 letters: the font has them
        {"Sixteen chars ok", "Sixteen chars ok"},  // exactly 16: kept whole
        {"Seventeen chars!!", "Seventeen chars!..."},  // the 17th goes
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",  // 17 two-byte letters
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9..."},  // cut between letters, never inside one
        {"\xe5\xb1\xb1\xe7\x94\xb0 Yu", "?? Yu"},  // no glyphs: one '?' a character
        {"\xf0\x9f\x9a\x80Rocket", "?Rocket"},  // four bytes, one character
        {"Bad\xff\xc3(", "Bad?" "?("},  // no UTF-8: a '?' a byte
        {"\xc0\xafslash", "??slash"},  // an overlong '/' is no '/'
        {"Tab\there\nand\x7f", "Tab?here?and?"},  // control characters
        {"", "Friend"},
        {"   ", "Friend"},
        {"\x01", "?"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(rivalNameShown(name), shown) << name;
    EXPECT_EQ(rivalNameShown(std::string("A\0B", 3)), "A?B");

    const std::pair<int64_t, const char*> leads[] = {{350, "Ann: +350"}, {-200, "Ann: -200"}, {0, "Ann: 0"}};
    for (const auto& [lead, text] : leads) EXPECT_EQ(rivalLeadText("Ann", lead), text) << lead;
    EXPECT_EQ(rivalLeadText("Seventeen chars!!", 1), "Seventeen chars!...: +1");
}

// The friend's glider over the white tiles and over the black stands out from both in every
// vision, as the own ghost does; it is no star colour in either palette, and it is far from the
// own ghost's cyan.
TEST(RivalLook, TheFriendsGliderReadsOverTheTilesAndIsNoStarColour) {
    const TRgb tint{kRivalTint.red, kRivalTint.green, kRivalTint.blue};
    constexpr double kMeanTexel = 0.5;
    EXPECT_EQ(kRivalTint.alpha, kGhostTint.alpha);
    for (TVision vision : kVisions) {
        SCOPED_TRACE(visionName(vision));
        auto seen = [vision](const TRgb& c) { return labOf(simulate(c, vision)); };
        for (const TRgb& background : {TRgb{0, 0, 0}, TRgb{1, 1, 1}}) {
            const TRgb drawn = drawnOver(tint, kMeanTexel, kRivalTint.alpha, background);
            EXPECT_GE(ciede2000(seen(drawn), seen(background)), 15.0)
                << (background[0] > 0 ? "over white" : "over black");
        }
        // The colour-blind palette in every vision, the ride's own in the one it is made for.
        for (const auto* palette : {kStarColours, kColourBlindStarColours}) {
            if (palette == kStarColours && vision != kVisions[0]) continue;
            for (int i = 0; i < 3; ++i) {
                const TRgb star{palette[i].red, palette[i].green, palette[i].blue};
                EXPECT_GE(ciede2000(seen(tint), seen(star)), 20.0)
                    << (palette == kStarColours ? "star " : "colour-blind star ") << i;
            }
        }
    }
    // Apart from the own ghost's cyan in every vision, though the name is what tells them apart.
    const TRgb ghost{kGhostTint.red, kGhostTint.green, kGhostTint.blue};
    for (TVision vision : kVisions)
        EXPECT_GE(ciede2000(labOf(simulate(tint, vision)), labOf(simulate(ghost, vision))), 30.0) << visionName(vision);
}

class RivalRide : public RideTicks {
protected:
    void SetUp() override {
        RideTicks::SetUp();
        platformForgetEndRequest();
        rideOptions() = TRideOptions{};
        rideGhostFinder() = nullptr;
        rideRivalFinder() = nullptr;
        song.chunkBytes = 100;
        song.bytesPerLevel = 100;
        song.bytesPerFft = 0;
        song.decodeLength = 100 * 400;
        song.levelOfReading = [](uint32_t i) { return 2 * (1000 + 53 * i) + 1; };
    }
    void TearDown() override {
        rideOptions() = TRideOptions{};
        rideGhostFinder() = nullptr;
        rideRivalFinder() = nullptr;
    }

    void freshSong() {
        song.decodePosition = 0;
        song.levelReadings = 0;
        song.fftFetches = 0;
        song.playPosition = 0;
        song.playing = true;
        rideHistory() = TRideHistory{};
    }

    // What each frame drew (the scene's GL state calls and the engine's), frame by frame: the
    // frame after tick t, with the ride's frameCounter and score as the tick left them.
    struct Frame {
        uint32_t counter = 0;
        int32_t score = 0;
        std::vector<std::string> calls;
    };
    std::vector<Frame> rideFrames(size_t count) {
        engineRecord().calls.clear();
        engineRecord().recordDrawing = true;
        engineRecord().recordGl = true;
        std::vector<Frame> frames(count);
        size_t from = 0;
        std::vector<Tick> ticks(count);
        for (size_t t = 0; t < count; ++t) {
            ticks[t].before = [&, t](CGame&) {
                if (t > 0) frames[t - 1].calls.assign(engineRecord().calls.begin() + from, engineRecord().calls.end());
                song.playPosition += song.chunkBytes;
            };
            ticks[t].after = [&, t](CGame& g) {
                frames[t].counter = g.frameCounter;
                frames[t].score = g.score;
                from = engineRecord().calls.size();
            };
        }
        ride(ticks);
        frames.pop_back();  // its frame is drawn after the last tick, as the ride ends
        return frames;
    }

    static std::vector<std::string> fontDraws(const Frame& frame) {
        std::vector<std::string> out;
        for (const std::string& call : frame.calls)
            if (call.rfind("font drawText ", 0) == 0) out.push_back(call);
        return out;
    }

    // A friend's ride of `ticks` entries: its glider at 30 degrees a tick on, its score 0, then
    // far ahead of anything the player can make in the test, then far behind.
    static std::shared_ptr<TRivalGhost> friendsRide(const std::string& name, uint32_t ticks) {
        auto rival = std::make_shared<TRivalGhost>();
        rival->name = name;
        for (uint32_t t = 0; t < ticks; ++t)
            rival->recording.record(static_cast<float>(t * 30 % 360), t < 3 ? 0 : t < 6 ? 100000 : -100000);
        return rival;
    }
};

// A point of the scene as the engine's 800 x 600 frame projects it, from the window's top left.
std::pair<double, double> projected(double x, double y, double z) {
    const double extent = std::tan(kFieldOfViewDegrees * 0.5 * M_PI / 180.0);
    return {400.0 + 400.0 * x / (-z * extent * 800.0 / 600.0), 300.0 - 300.0 * y / (-z * extent)};
}

// "font drawText X Y text colour 0 0": X and Y, and the text with its colour.
struct TextDrawn {
    int x = 0, y = 0;
    std::string rest;
};
TextDrawn parseText(const std::string& call) {
    TextDrawn out;
    int used = 0;
    std::sscanf(call.c_str(), "font drawText %d %d %n", &out.x, &out.y, &used);
    out.rest = call.substr(static_cast<size_t>(used));
    return out;
}

// A friend's ride with the ghost off: asked for once all the same. At every frame while it has
// an entry its glider is drawn, tinted, at its recorded angle for the frame's tick, and its name
// centred under where that glider lands in the window; past its last entry both are gone. The
// lead over it is on the line under the score, signed and coloured by who is ahead, against its
// final score once it is over.
TEST_F(RivalRide, TheFriendsGliderAndNameFollowItsRecordingAndItsLeadSitsUnderTheScore) {
    constexpr uint32_t kRivalTicks = 10;
    const auto rival = friendsRide("Ann", kRivalTicks);
    int asked = 0;
    rideRivalFinder() = [&](const std::string& path, const TMusicIdentity&) {
        ++asked;
        EXPECT_EQ(path, "song.mp3");
        return rival;
    };
    const std::vector<Frame> frames = rideFrames(15);
    EXPECT_EQ(asked, 1);
    const auto logs = engineRecord().starting("log 1 Game");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(logs[0], ::testing::EndsWith("Friend's ride to race: Ann, 10 ticks, score -100000."));

    const std::string tint = colourCall(kRivalTint);
    int ahead = 0, behind = 0, drawnFor = 0;
    for (const Frame& frame : frames) {
        SCOPED_TRACE("frame at tick " + std::to_string(frame.counter));
        const auto& calls = frame.calls;
        const auto tinted = std::find(calls.begin(), calls.end(), tint);
        const std::vector<std::string> texts = fontDraws(frame);
        const auto named = std::find_if(texts.begin(), texts.end(), [](const std::string& call) {
            return parseText(call).rest == "Ann (1,1,1,1) 0 0";
        });
        if (frame.counter < kRivalTicks) {
            ++drawnFor;
            ASSERT_NE(tinted, calls.end());
            ASSERT_GE(calls.end() - tinted, 8);
            EXPECT_EQ(std::count(calls.begin(), calls.end(), tint), 1);
            const float angle = rival->recording.angleAt(frame.counter);
            EXPECT_NEAR(angle, static_cast<float>(frame.counter * 30 % 360), 0.1f);
            EXPECT_EQ(tinted[1], "glPushMatrix");
            EXPECT_EQ(tinted[6], "glRotatef " + num(angle + 90.0f) + " 1 0 0");
            EXPECT_EQ(tinted[7], "mesh draw");
            float x = 0, y = 0, z = 0;
            ASSERT_EQ(std::sscanf(tinted[2].c_str(), "glTranslatef %f %f %f", &x, &y, &z), 3) << tinted[2];
            const auto [px, py] = projected(x, y, z);
            // At three quarters of the score's size: 6 pixels a glyph, 12 high, 42 under the glider.
            ASSERT_NE(named, texts.end());
            const TextDrawn name = parseText(*named);
            EXPECT_NEAR(name.x + 9.0, px, 1.0);
            EXPECT_NEAR(name.y, std::min(py + 42.0, 588.0), 1.0);
        } else {
            EXPECT_EQ(tinted, calls.end());
            EXPECT_EQ(named, texts.end());
        }
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "mesh draw"), frame.counter < kRivalTicks ? 2 : 1);

        const int64_t lead = int64_t{frame.score} - rival->recording.scoreAt(frame.counter);
        const std::string shown = rivalLeadText("Ann", lead);
        const char* colour = lead > 0 ? "(0,1,0,1)" : lead < 0 ? "(1,0,0,1)" : "(1,1,1,1)";
        ahead += lead > 0;
        behind += lead < 0;
        const int left = (800 - 8 * static_cast<int>(shown.size())) / 2;
        EXPECT_THAT(texts, ::testing::Contains("font drawText " + std::to_string(left) + " 26 " + shown + " " + colour +
                                               " 0 0"));
    }
    EXPECT_GT(drawnFor, 5);
    EXPECT_LT(drawnFor, static_cast<int>(frames.size())) << "the friend's ride never ended";
    EXPECT_GT(ahead, 0);
    EXPECT_GT(behind, 0);
}

// The own ghost and the friend's together: the own ghost first, the friend's next and the
// player's glider last, so it stays whole over both. The friend's lead goes under the ghost's,
// and further down once the line saying the ghost's ride ended is there.
TEST_F(RivalRide, BothGhostsDrawOwnGhostThenFriendThenPlayerAndStackTheirLeads) {
    auto ghost = std::make_shared<TRideRecording>();
    for (int i = 0; i < 3; ++i) ghost->record(0.0f, 0);
    rideOptions().ghost = true;
    rideGhostFinder() = [ghost](const std::string&, const TMusicIdentity&) { return ghost; };
    const auto rival = friendsRide("Ann", 10);
    rideRivalFinder() = [rival](const std::string&, const TMusicIdentity&) { return rival; };
    const std::vector<Frame> frames = rideFrames(7);
    ASSERT_EQ(frames.size(), 6u);

    const std::string own = colourCall(kGhostTint), friends = colourCall(kRivalTint), player = "glColor4f 1 1 1 1";
    for (const Frame& frame : frames) {
        SCOPED_TRACE("frame at tick " + std::to_string(frame.counter));
        std::vector<std::string> gliders;
        for (const std::string& call : frame.calls)
            if (call == own || call == friends || call == player || call == "mesh draw") gliders.push_back(call);
        const bool ghostOn = frame.counter < ghost->tickCount();
        std::vector<std::string> expected = {friends, "mesh draw", player, "mesh draw"};
        if (ghostOn) expected.insert(expected.begin(), {own, "mesh draw"});
        EXPECT_EQ(gliders, expected);

        std::vector<std::pair<int, std::string>> lines;  // under the score: y and text
        for (const std::string& call : fontDraws(frame)) {
            const TextDrawn text = parseText(call);
            if (text.y > 10 && text.rest.find("Ann (") != 0)
                lines.emplace_back(text.y, text.rest.substr(0, text.rest.find(" (")));
        }
        const int64_t ghostLead = int64_t{frame.score} - ghost->scoreAt(frame.counter);
        const int64_t rivalLead = int64_t{frame.score} - rival->recording.scoreAt(frame.counter);
        std::vector<std::pair<int, std::string>> expectedLines = {{26, leadText(ghostLead)}};
        if (!ghostOn) expectedLines.emplace_back(42, kGhostEndedText);
        expectedLines.emplace_back(ghostOn ? 42 : 58, rivalLeadText("Ann", rivalLead));
        EXPECT_EQ(lines, expectedLines);
    }
}

// Without a finder nothing asks, logs or draws anything new. With one that finds nothing (null,
// a ride without a single tick) or fails, the ride adds the one line saying so and its calls
// are otherwise those of the ride without a finder, the scene's GL calls included.
TEST_F(RivalRide, WithoutAFriendsRideTheRideIsExactlyAsBefore) {
    auto rideOnce = [&](TRivalFinder finder) {
        engineRecord().reset();
        audioScript().reset();
        song.install();
        freshSong();
        rideRivalFinder() = std::move(finder);
        rideFrames(8);
        return std::make_pair(engineRecord().calls, audioScript().calls);
    };
    const auto before = rideOnce(nullptr);
    ASSERT_GT(before.first.size(), 100u);
    for (const std::string& call : before.first) {
        EXPECT_EQ(call.rfind("glGet", 0), std::string::npos) << call;
        EXPECT_EQ(call.find("riend"), std::string::npos) << call;
    }

    struct Case {
        const char* what;
        std::shared_ptr<const TRivalGhost> result;
        const char* logged;  // how the line starts
        const char* text;    // and how it ends
        bool throws = false;
    };
    auto empty = std::make_shared<TRivalGhost>();
    empty->name = "Nobody";
    const Case cases[] = {
        {"none found", nullptr, "log 1 Game", "No friend's ride to race for this song."},
        {"a ride without a tick", empty, "log 1 Game", "No friend's ride to race for this song."},
        {"the finder fails", friendsRide("Ann", 5), "log 2 Game",
         "Can't look for the friend's ride to race (the ride file is gone); riding without it.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        auto [engine, audio] = rideOnce([&](const std::string&, const TMusicIdentity&) {
            ++asked;
            if (c.throws) throw std::runtime_error("the ride file is gone");
            return c.result;
        });
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(audio, before.second);
        std::vector<std::string> added;
        std::erase_if(engine, [&](const std::string& line) {
            const bool rivalLine = line.rfind("log ", 0) == 0 && line.find("friend's ride") != std::string::npos;
            if (rivalLine) added.push_back(line);
            return rivalLine;
        });
        EXPECT_EQ(engine, before.first);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_THAT(added[0], ::testing::StartsWith(c.logged));
        EXPECT_THAT(added[0], ::testing::EndsWith(c.text));
    }
}

}  // namespace
