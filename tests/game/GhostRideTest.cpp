// What a ride keeps of itself for the next one (the glider's angle and the score at every tick,
// the stars, walls, longest combo and how it ended), and the ghost of the best ride it races
// against: asked for only when the player wants it, its lead shown under the score.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ColourVision.h"
#include "game/GameProcedures.h"
#include "game/GhostDrawing.h"
#include "game/GhostLook.h"
#include "game/RideGhost.h"
#include "game/RideRecording.h"
#include "game/RideTexts.h"
#include "platform/EndRequest.h"
#include "tests/game/RideTicks.h"
#include "tests/game/StarChaser.h"

namespace {

TEST(RideRecording, AnglesComeBackWithinATenthOfADegreeAndScoresHoldToTheEnd) {
    struct Case {
        float degrees;
        float drawnAt;  // where the glider at `degrees` is drawn, in [0, 360)
    };
    const Case cases[] = {{-90.0f, 270.0f}, {0.0f, 0.0f},       {360.0f, 0.0f},     {270.0f, 270.0f},
                          {6.0f, 6.0f},     {359.99f, 359.99f}, {-0.004f, 359.996f}, {123.456f, 123.456f},
                          {-354.0f, 6.0f},  {719.5f, 359.5f}};
    TRideRecording recording;
    for (const Case& c : cases) recording.record(c.degrees, 0);
    for (int step = 0; step <= 3600; ++step) recording.record(static_cast<float>(step) * 0.1f - 0.05f, 0);
    ASSERT_EQ(recording.tickCount(), std::size(cases) + 3601);
    auto apart = [](float a, float b) {
        const float d = std::fabs(a - b);
        return std::min(d, 360.0f - d);
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].degrees);
        const float back = recording.angleAt(static_cast<uint32_t>(i));
        EXPECT_GE(back, 0.0f);
        EXPECT_LT(back, 360.0f);
        EXPECT_LE(apart(back, cases[i].drawnAt), 0.1f);
    }
    for (int step = 0; step <= 3600; ++step) {
        const float degrees = static_cast<float>(step) * 0.1f - 0.05f;
        ASSERT_LE(apart(recording.angleAt(static_cast<uint32_t>(std::size(cases) + step)), degrees), 0.1f) << degrees;
    }

    // Scores: 0 before the first change, each change from its tick on, the last past the end.
    TRideRecording scored;
    for (int32_t score : {0, 0, 50, 50, -50, -50, 300}) scored.record(90.0f, score);
    const int32_t expected[] = {0, 0, 50, 50, -50, -50, 300, 300, 300};
    for (uint32_t tick = 0; tick < std::size(expected); ++tick) EXPECT_EQ(scored.scoreAt(tick), expected[tick]) << tick;
    EXPECT_EQ(scored.scoreAt(4000000000u), 300);
    EXPECT_EQ(scored.finalScore(), 300);
    EXPECT_EQ(scored.scores.size(), 3u);
}

// The longest ride there is, with the score changing every 1.5 s or so, as a ride that reserves
// its entries up front holds it.
TEST(RideRecording, ThreeHoursAtTheCapStayUnderTwoMegabytes) {
    constexpr uint32_t kCapTicks = 327273;
    TRideRecording recording;
    recording.angles.reserve(kCapTicks + 1);
    int32_t score = 0;
    for (uint32_t tick = 0; tick <= kCapTicks; ++tick) {
        if (tick % 45 == 44) score += tick % 90 == 89 ? 50 : -100;
        recording.record(static_cast<float>(tick % 720) * 0.5f, score);
    }
    EXPECT_EQ(recording.tickCount(), kCapTicks + 1);
    EXPECT_LT(recording.memoryBytes(), 2u * 1024 * 1024);
}

// A song whose snapshots take turns: wall blocks, a star (colour and angle changing from star to
// star), nothing; the playing position moves one snapshot on every tick.
void starsAndWalls(ScriptedSong& song) {
    song.chunkBytes = 100;
    song.bytesPerLevel = 100;
    song.bytesPerFft = 0;
    song.decodeLength = 100 * 400;
    song.capBytes = 32727273;  // 3 hours at 100 bytes a snapshot: the song reads as 13.2 s
    song.levelOfReading = [](uint32_t i) -> uint32_t {
        if (i % 3 == 0) return 5 * (401 + 2 * i);
        uint32_t level = 2 * (1000 + 53 * (i / 3)) + (i % 3 == 1 ? 0 : 1);
        if (level % 5 == 0) level += 6;
        return level;
    };
    song.decodeSpectrum = [](uint32_t fetch, int bin) {
        return static_cast<float>(0.004 + 0.016 * (0.5 + 0.5 * std::sin((bin / 20) * 0.45 + fetch * 0.7)));
    };
    for (int bin = 0; bin < kFftBins; ++bin) song.playSpectrum[bin] = static_cast<float>(0.002 + 0.04 * std::exp(-bin / 150.0));
}

class GhostRide : public RideTicks {
protected:
    void SetUp() override {
        RideTicks::SetUp();
        platformForgetEndRequest();
        rideOptions() = TRideOptions{};
        rideGhostFinder() = nullptr;
        starsAndWalls(song);
    }
    void TearDown() override {
        platformForgetEndRequest();
        rideOptions() = TRideOptions{};
        rideGhostFinder() = nullptr;
    }

    // The song and the ride's lasting state as they were before any ride, so two rides in one
    // test meet the same tunnel.
    void freshSong() {
        song.decodePosition = 0;
        song.levelReadings = 0;
        song.fftFetches = 0;
        song.playPosition = 0;
        song.playing = true;
        rideHistory() = TRideHistory{};
    }

    // `count` ticks, the playing position a tick's slice on in each; `steer` says which key to hold.
    std::vector<Tick> songTicks(size_t count, std::function<uint32_t(const CGame&)> steer = {}) {
        std::vector<Tick> ticks(count);
        for (Tick& tick : ticks)
            tick.before = [this, steer](CGame& g) {
                song.playPosition += song.chunkBytes;
                if (steer) held = {steer(g)};
            };
        return ticks;
    }
};

// Stars, walls and the longest combo as the ride counts them, and how it came to its end. The
// rings are placed by hand under the glider at 90 degrees, one tick each.
TEST_F(GhostRide, StatsCountStarsWallsTheLongestComboAndHowTheRideEnded) {
    enum Step { Red, Green, Wall, Empty, Pause, Quit, Signal, SongEnds, CapReached };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        TRideStats expected;
    };
    const Case cases[] = {
        {"three reds and a green, then the song ends", {Red, Red, Red, Green, SongEnds},
         {4, 0, 2, TRideFinish::SongOver}},
        {"a run of three broken by a wall, a shorter run after", {Red, Red, Red, Red, Wall, Empty, Green, Green},
         {6, 1, 3, TRideFinish::SongOver}},
        {"no star at all, a wall, then quit on the pause screen", {Wall, Empty, Pause, Quit},
         {0, 1, 0, TRideFinish::PlayerQuit}},
        {"a star, then a signal to end", {Green, Signal}, {1, 0, 0, TRideFinish::EndSignal}},
        {"a signal on the pause screen", {Red, Red, Pause, Signal}, {2, 0, 1, TRideFinish::EndSignal}},
        {"paused, going on, then the analysis cap is reached", {Pause, Empty, CapReached},
         {0, 0, 0, TRideFinish::SongOver}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Tick> ticks;
        for (Step step : c.steps) {
            Tick tick;
            if (step == Pause) tick.keys = {kEscape};
            if (step == Quit) tick.keys = {kEnter};
            if (step == Empty) tick.keys = {kSpace};  // goes on after a pause; nothing otherwise
            tick.before = [this, step](CGame& g) {
                g.playerAngle = 90;
                g.trekData = {snapshot({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                        23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41})};
                g.trekRings.clear();
                if (step == Red || step == Green) g.trekRings = {starRing(90, step == Red ? 0 : 1)};
                if (step == Wall) g.trekRings = {wallRing(0, 0, false)};
                if (step == Signal) platformRequestEnd();
                if (step == SongEnds) song.playing = false;
                if (step == CapReached) {
                    g.musicEndBytes = 5000;
                    song.playPosition = 5000;
                }
                if (step == Empty) g.hitTimer = -1;  // no immunity left to keep a star away
            };
            ticks.push_back(tick);
        }
        freshSong();
        auto finished = ride(ticks);
        EXPECT_EQ(finished->stats.starsCaught, c.expected.starsCaught);
        EXPECT_EQ(finished->stats.wallsHit, c.expected.wallsHit);
        EXPECT_EQ(finished->stats.longestCombo, c.expected.longestCombo);
        EXPECT_EQ(finished->stats.finish, c.expected.finish);
        platformForgetEndRequest();
    }
}

// The recording's entries follow the ride tick by tick: entry 0 before the first tick, one more
// for every unpaused tick, none for a paused one or the tick that ends the ride.
TEST_F(GhostRide, EveryUnpausedTickIsRecordedWithItsAngleAndScore) {
    std::vector<float> angles;
    std::vector<int32_t> scores;
    uint32_t framesSeen = 0;
    std::vector<Tick> ticks = songTicks(120, chaseStars);
    ticks[30].keys = {kEscape};  // paused for two ticks, then on again
    ticks[30].before = nullptr;
    ticks[31].before = nullptr;
    ticks[32].keys = {kSpace};
    for (Tick& tick : ticks)
        tick.after = [&](CGame& g) {
            if (g.frameCounter == framesSeen) return;  // paused, or the tick that went on
            framesSeen = g.frameCounter;
            angles.push_back(g.playerAngle);
            scores.push_back(g.score);
        };
    ticks[32].before = nullptr;
    ticks.push_back({{}, [](CGame&) { platformRequestEnd(); }, nullptr});
    auto finished = ride(ticks);
    const TRideRecording& recording = finished->recording;
    ASSERT_EQ(recording.tickCount(), finished->frameCounter + 1);
    ASSERT_EQ(angles.size(), finished->frameCounter);
    EXPECT_EQ(recording.angleAt(0), 270.0f);
    EXPECT_EQ(recording.scoreAt(0), 0);
    bool steered = false;
    for (uint32_t t = 0; t < angles.size(); ++t) {
        SCOPED_TRACE(t);
        const float d = std::fabs(recording.angleAt(t + 1) - angles[t]);
        EXPECT_LE(std::min(d, 360.0f - d), 0.1f);
        EXPECT_EQ(recording.scoreAt(t + 1), scores[t]);
        steered = steered || angles[t] != 270.0f;
    }
    EXPECT_TRUE(steered);
    EXPECT_NE(finished->score, 0) << "the chaser scored nothing: the test shows nothing about scores";
    // Room for the song's length was made before the first tick, so riding never moved it.
    EXPECT_GE(recording.angles.capacity(), 400u);
}

// With the ghost off, a finder that would hand one over is never asked and the ride makes the very
// calls of a ride without any finder; with it on but nothing found (null, or a recording without
// a single tick), only the one line saying so is added.
TEST_F(GhostRide, WithoutAGhostTheRideIsExactlyAsBefore) {
    auto found = std::make_shared<TRideRecording>();
    for (int i = 0; i < 50; ++i) found->record(static_cast<float>(i * 6), i * 10);
    auto rideOnce = [&](bool option, bool finderSet, std::shared_ptr<const TRideRecording> result, int& asked,
                        bool throws = false) {
        engineRecord().reset();
        engineRecord().recordDrawing = true;
        audioScript().reset();
        song.install();
        freshSong();
        rideOptions().ghost = option;
        rideGhostFinder() = nullptr;
        if (finderSet)
            rideGhostFinder() = [&asked, result, throws](const std::string& path, const TMusicIdentity&) {
                ++asked;
                EXPECT_EQ(path, "song.mp3");
                if (throws) throw std::runtime_error("the ghost folder is not readable");
                return result;
            };
        auto finished = ride(songTicks(12, chaseStars));
        EXPECT_EQ(finished->ghost != nullptr, option && !throws && result != nullptr && !result->empty());
        return std::make_pair(engineRecord().calls, audioScript().calls);
    };
    int unused = 0;
    const auto before = rideOnce(false, false, nullptr, unused);
    ASSERT_GT(before.first.size(), 100u);

    struct Case {
        const char* what;
        bool option;
        std::shared_ptr<const TRideRecording> result;
        int asked;
        const char* logged;  // the one line the ride adds, or null
        bool throws = false;
    };
    const Case cases[] = {
        {"off, a ghost to be had", false, found, 0, nullptr},
        {"on, none found", true, nullptr, 1, "No ghost of a best ride for this song."},
        {"on, an empty recording", true, std::make_shared<TRideRecording>(), 1,
         "No ghost of a best ride for this song."},
        {"on, the finder fails", true, found, 1,
         "Can't look for the ghost of the best ride (the ghost folder is not readable); riding without one.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        auto [engine, audio] = rideOnce(c.option, true, c.result, asked, c.throws);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(audio, before.second);
        std::vector<std::string> added;
        std::erase_if(engine, [&](const std::string& line) {
            const bool ghostLine = line.find("ghost") != std::string::npos && line.rfind("log ", 0) == 0;
            if (ghostLine) added.push_back(line);
            return ghostLine;
        });
        EXPECT_EQ(engine, before.first);
        if (c.logged == nullptr) {
            EXPECT_THAT(added, ::testing::IsEmpty());
        } else {
            ASSERT_EQ(added.size(), 1u);
            EXPECT_THAT(added[0], ::testing::StartsWith(c.throws ? "log 2 Game " : "log 1 Game "));
            EXPECT_THAT(added[0], ::testing::EndsWith(c.logged));
        }
    }
}

// The ghost is a second draw of the glider's mesh, with the player's surface bound and before
// the player's own, for as long as the recording has an entry for the tick; after that, and
// always with the option off, the frame is the player's glider alone. Once the ghost is gone
// the overlay says so under the lead, and never before.
TEST_F(GhostRide, TheGhostIsDrawnUntilItsLastEntryAndOnlyWithTheOption) {
    auto ghost = std::make_shared<TRideRecording>();
    for (int i = 0; i < 3; ++i) ghost->record(0.0f, 0);
    for (const bool option : {true, false}) {
        SCOPED_TRACE(option);
        engineRecord().calls.clear();
        engineRecord().recordDrawing = true;
        freshSong();
        rideOptions().ghost = option;
        rideGhostFinder() = [ghost](const std::string&, const TMusicIdentity&) { return ghost; };
        // 8 x 16 pixels a glyph: centred on the line under the lead (itself at 26).
        const std::string ended = "font drawText 328 42 Ghost's ride ended (1,1,1,1) 0 0";
        std::vector<size_t> meshDraws, endedLines;
        std::vector<Tick> ticks = songTicks(6);
        for (Tick& tick : ticks)
            tick.before = [&, before = tick.before](CGame& g) {
                meshDraws.push_back(engineRecord().count("mesh draw"));
                endedLines.push_back(engineRecord().count(ended));
                before(g);
            };
        ride(ticks);
        // Frames drawn after 1, 2, 3, 4 and 5 ticks: the ghost has entries 0 to 2.
        const std::vector<size_t> expected =
            option ? std::vector<size_t>{0, 2, 4, 5, 6, 7} : std::vector<size_t>{0, 1, 2, 3, 4, 5};
        EXPECT_EQ(meshDraws, expected);
        const std::vector<size_t> expectedEnded = option ? std::vector<size_t>{0, 0, 0, 1, 2, 3} : std::vector<size_t>(6, 0);
        EXPECT_EQ(endedLines, expectedEnded);
        EXPECT_EQ(engineRecord().count(ended), option ? 4u : 0u) << "the last frame too";
        // The ghost binds the surface for itself and puts it away before the player's glider.
        const auto& calls = engineRecord().calls;
        const auto first = std::find(calls.begin(), calls.end(), "bindTexture data.zip|surface.bmp 0");
        ASSERT_NE(first, calls.end());
        const std::vector<std::string> oneGlider = {"bindTexture data.zip|surface.bmp 0", "mesh draw", "bindTexture null 0"};
        std::vector<std::string> expectedGlider = oneGlider;
        if (option) expectedGlider.insert(expectedGlider.end(), oneGlider.begin(), oneGlider.end());
        ASSERT_GE(calls.end() - first, static_cast<std::ptrdiff_t>(expectedGlider.size()));
        EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(expectedGlider.size())),
                  expectedGlider);
    }
}

// Init makes room for the song's length before the first entry, at most the cap's, and none
// for a length it does not know.
TEST_F(GhostRide, RoomForTheSongsLengthUpToTheCap) {
    folder.removeEngine();  // the ride object returns at once; the test calls what init would
    const std::pair<double, size_t> cases[] = {
        {0.0, 0}, {-1.0, 0}, {std::nan(""), 0}, {13.2, 400 + 64}, {600.0, 18182 + 64}, {10800.0, 327274},
        {1e9, 327274}};
    for (const auto& [seconds, entries] : cases) {
        SCOPED_TRACE(seconds);
        CGame game(0, false, "song.mp3");
        game.musicIdentity.seconds = seconds;
        reserveRecording(game);
        EXPECT_EQ(game.recording.angles.capacity(), entries);
    }
}

TEST(LeadText, SignsEveryLeadAndATieIsZero) {
    const std::pair<int64_t, const char*> cases[] = {{350, "+350"}, {-200, "-200"}, {0, "0"}, {1, "+1"},
                                                     {-1, "-1"},    {4294967295LL, "+4294967295"}};
    for (const auto& [lead, text] : cases) EXPECT_EQ(leadText(lead), text) << lead;
}

// Ahead and behind stay apart under the colour-blind palette in every vision, as text over black
// and over the white tiles, and a tie's white stays apart from both.
TEST(LeadText, ColoursStayApartUnderThePalette) {
    auto rgb = [](const EngineColour& c) { return TRgb{c.red, c.green, c.blue}; };
    const TRgb ahead = rgb(leadColourOf(1, true)), behind = rgb(leadColourOf(-1, true)), even = rgb(leadColourOf(0, true));
    for (TVision vision : kVisions) {
        SCOPED_TRACE(visionName(vision));
        auto seen = [vision](const TRgb& c) { return labOf(simulate(c, vision)); };
        EXPECT_GE(ciede2000(seen(ahead), seen(behind)), 25.0);
        EXPECT_GE(ciede2000(seen(ahead), seen(even)), 15.0);
        EXPECT_GE(ciede2000(seen(behind), seen(even)), 15.0);
        for (const TRgb& background : {TRgb{0, 0, 0}, TRgb{1, 1, 1}}) {
            EXPECT_GE(standsOut(ahead, background, vision), 20.0);
            EXPECT_GE(standsOut(behind, background, vision), 20.0);
        }
    }
    // Without the palette the ride's own green and red, the fault the palette is there for.
    EXPECT_EQ(rgb(leadColourOf(5, false)), (TRgb{0, 1, 0}));
    EXPECT_EQ(rgb(leadColourOf(-5, false)), (TRgb{1, 0, 0}));
}

// The ghost over the white tiles and over the black, with the surface's texels at their mean
// (about half white), stands out from both in every vision, while half of what is behind shows.
TEST(GhostLook, TheGhostReadsOverTheTilesAndTheBlack) {
    const TRgb tint{kGhostTint.red, kGhostTint.green, kGhostTint.blue};
    constexpr double kMeanTexel = 0.5;
    for (TVision vision : kVisions) {
        SCOPED_TRACE(visionName(vision));
        for (const TRgb& background : {TRgb{0, 0, 0}, TRgb{1, 1, 1}}) {
            const TRgb ghost = drawnOver(tint, kMeanTexel, kGhostTint.alpha, background);
            const double apart = ciede2000(labOf(simulate(ghost, vision)), labOf(simulate(background, vision)));
            EXPECT_GE(apart, 15.0) << (background[0] > 0 ? "over white" : "over black");
        }
    }
    EXPECT_LE(kGhostTint.alpha, 0.5f);
}

// A ride recorded by a player after stars, then the same song ridden hands off against it: init
// asks for the ghost once with the song's identity, hands on the very recording, logs it, and
// every frame shows, on the line under the score, the score now less the first ride's at the
// same tick, in the colour of who is ahead.
// A ride held back (the music ran on while the machine did not run the game, three times, by
// up to 40 ticks) and steered the same way tick for tick is the ride its ghost remembers: at
// every frame the ghost is drawn where the first ride's glider was at that tick of the song,
// which is where this ride's glider is, and the two recordings are one.
TEST_F(GhostRide, ARideHeldBackIsTheRideItsGhostRemembers) {
    constexpr size_t kTicks = 260;
    // The star chaser decides at every tick of the ride, however many an engine tick runs.
    steering = [](const CGame& g, uint32_t code) { return code != 0 && chaseStars(g) == code; };
    auto firstRide = ride(songTicks(kTicks));
    ASSERT_EQ(firstRide->frameCounter, kTicks);
    ASSERT_NE(firstRide->recording.finalScore(), 0) << "nothing to tell rides apart by";
    auto best = std::make_shared<const TRideRecording>(firstRide->recording);

    freshSong();
    rideOptions().ghost = true;
    rideGhostFinder() = [&](const std::string&, const TMusicIdentity&) { return best; };
    // Engine ticks 30, 90 and 150 find the music 12, 40 and 25 ticks further on than the ride.
    const std::map<size_t, uint64_t> aheadBy = {{30, 12}, {90, 40}, {150, 25}};
    std::vector<Tick> second(kTicks);
    size_t frames = 0;
    for (size_t t = 0; t < kTicks; ++t) {
        second[t].before = [&, t](CGame&) {
            song.playPosition += song.chunkBytes;
            if (auto ahead = aheadBy.find(t); ahead != aheadBy.end()) song.playPosition += ahead->second * song.chunkBytes;
        };
        second[t].after = [&](CGame& g) {
            if (g.frameCounter > kTicks) return;
            ++frames;
            const std::optional<float> ghost = ghostAngleDrawn(g);
            ASSERT_TRUE(ghost.has_value()) << "tick " << g.frameCounter;
            EXPECT_EQ(*ghost, best->angleAt(g.frameCounter)) << "tick " << g.frameCounter;
            EXPECT_EQ(*ghost, TRideRecording::degreesOf(TRideRecording::unitsOf(g.playerAngle))) << "tick " << g.frameCounter;
        };
    }
    auto secondRide = ride(second);
    EXPECT_LT(frames, kTicks - 70) << "the music never got ahead: nothing was held back";
    ASSERT_GE(secondRide->frameCounter, kTicks);
    // The same ride as far as the first went.
    ASSERT_GE(secondRide->recording.tickCount(), best->tickCount());
    EXPECT_TRUE(std::equal(best->angles.begin(), best->angles.end(), secondRide->recording.angles.begin()));
    for (uint32_t t = 0; t < best->tickCount(); ++t) ASSERT_EQ(secondRide->recording.scoreAt(t), best->scoreAt(t)) << t;
}

TEST_F(GhostRide, ARiddenAgainstItsRecordingShowsTheLeadUnderTheScore) {
    constexpr size_t kTicks = 240;
    std::vector<int32_t> firstScores;
    std::vector<Tick> first = songTicks(kTicks, chaseStars);
    for (Tick& tick : first) tick.after = [&](CGame& g) { firstScores.push_back(g.score); };
    auto firstRide = ride(first);
    ASSERT_EQ(firstScores.size(), kTicks);
    auto best = std::make_shared<const TRideRecording>(firstRide->recording);
    ASSERT_NE(best->finalScore(), 0);

    freshSong();
    engineRecord().calls.clear();
    rideOptions().ghost = true;
    int asked = 0;
    TMusicIdentity askedWith;
    rideGhostFinder() = [&](const std::string&, const TMusicIdentity& identity) {
        ++asked;
        askedWith = identity;
        return best;
    };
    // The overlay of the frame after each tick, drawn only for the ticks looked at.
    std::vector<int32_t> secondScores;
    std::vector<std::vector<std::string>> overlays(kTicks);
    std::vector<Tick> second = songTicks(kTicks);
    size_t from = 0;
    for (size_t t = 0; t < kTicks; ++t) {
        second[t].after = [&, t](CGame& g) {
            secondScores.push_back(g.score);
            engineRecord().recordDrawing = t % 7 == 3;
            from = engineRecord().calls.size();
        };
        if (t > 0)
            second[t].before = [&, t, before = second[t].before](CGame& g) {
                const auto& calls = engineRecord().calls;
                for (size_t i = from; i < calls.size(); ++i)
                    if (calls[i].rfind("font drawText ", 0) == 0) overlays[t - 1].push_back(calls[i]);
                before(g);
            };
    }
    auto secondRide = ride(second);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(askedWith.fingerprint, firstRide->musicIdentity.fingerprint);
    EXPECT_EQ(secondRide->ghost, best);
    const auto logs = engineRecord().starting("log 1 Game");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(logs[0], ::testing::EndsWith("Ghost of the best ride: " + std::to_string(kTicks + 1) + " ticks, score " +
                                              std::to_string(best->finalScore()) + "."));

    int behind = 0, tied = 0;
    for (size_t t = 3; t + 1 < kTicks; t += 7) {
        SCOPED_TRACE(t);
        const int64_t lead = int64_t{secondScores[t]} - firstScores[t];
        const std::string score = std::to_string(secondScores[t]);
        const std::string shown = leadText(lead);
        const char* colour = lead > 0 ? "(0,1,0,1)" : lead < 0 ? "(1,0,0,1)" : "(1,1,1,1)";
        behind += lead < 0;
        tied += lead == 0;
        ASSERT_GE(overlays[t].size(), 2u);
        // 8 x 16 pixels a glyph: the score centred at the top, the lead centred on the line under it.
        EXPECT_EQ(overlays[t][0],
                  "font drawText " + std::to_string((800 - 8 * static_cast<int>(score.size())) / 2) + " 10 " + score +
                      " (0,0,1,1) 0 0");
        EXPECT_EQ(overlays[t][1], "font drawText " + std::to_string((800 - 8 * static_cast<int>(shown.size())) / 2) +
                                      " 26 " + shown + " " + colour + " 0 0");
    }
    // The hands-off ride falls behind the chaser: the lead is seen both tied and behind.
    EXPECT_GT(behind, 0);
    EXPECT_GT(tied, 0);
}

}  // namespace
