// A ride drawn by the real engine with the real data pack, its frames read back: the tube, the
// music's wall blocks, a star and the glider where they belong; then the same moment as a hit
// (wireframe under the red flash) and on the pause screen, whose texts stand out from the
// tiles under them. The frames are kept as PNGs in build/tests/artifacts for a person to look at.
//
// The test stands in for the engine's owner: it opens the window the way the ride does and
// registers the game's own init, render and free procedures between its own. It rides one
// tick per frame from a procedure drawn just before the game's render, so what is drawn does
// not depend on the machine's speed, and reads the frame back in one drawn just after it.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/EngineLoader.h"
#include "game/Game.h"
#include "game/GameProcedures.h"
#include "game/GliderPlacement.h"
#include "game/RideGhost.h"
#include "game/RideHistory.h"
#include "tests/fakes/RideFolder.h"
#include "tests/fakes/ScriptedAudio.h"
#include "tests/game/FrameReadback.h"
#include "tests/game/HeldKeys.h"
#include "tests/game/ScriptedSong.h"

namespace {

// Long enough for every seeded ring to have been passed and replaced by one from the song, and
// a moment when the winding tunnel has swung upwards, so the glider at the bottom of the tube
// is wholly in view (when the tunnel swings down, the glider dips below the window's edge).
constexpr int kRideTicks = 60;  // enough for every seeded ring to have passed and been replaced
constexpr int32_t kHitTimer = 30;

// A song whose snapshots take turns: wall blocks, a star (colour and angle changing from star
// to star), nothing. Each level reading is one snapshot, so snapshot i has level i and the
// spectrum of fetch i. The live spectrum falls off towards the high bins and ripples tick by tick.
struct RideSong : ScriptedSong {
    RideSong() {
        chunkBytes = 100;
        bytesPerLevel = 100;
        bytesPerFft = 0;
        decodeLength = 100 * 300;
        levelOfReading = [](uint32_t i) -> uint32_t {
            if (i % 3 == 0) return 5 * (401 + 2 * i);  // a multiple of 5 (odd): walls, else nothing
            uint32_t level = 2 * (1000 + 53 * (i / 3)) + (i % 3 == 1 ? 0 : 1);  // even: star; odd: nothing
            if (level % 5 == 0) level += 6;
            return level;
        };
        decodeSpectrum = [](uint32_t fetch, int bin) {
            const int band = bin / 20;
            return static_cast<float>(0.004 + 0.016 * (0.5 + 0.5 * std::sin(band * 0.45 + fetch * 0.7)));
        };
    }
    void liveSpectrum(int tick) {
        for (int bin = 0; bin < kFftBins; ++bin)
            playSpectrum[bin] = static_cast<float>(
                0.002 + 0.04 * std::exp(-bin / 150.0) * (0.7 + 0.3 * std::sin(bin * 0.3 + tick * 0.5)));
    }
};

// The ride as the test drives it: ticks first, then one shot per entry of `shots`, each set up
// before its frame is drawn.
struct Shooting {
    CGame* game = nullptr;
    RideSong* song = nullptr;
    int frame = 0;
    std::vector<std::function<void(CGame&)>> setUps;
    std::function<void(CGame&, int tick)> steer;  // before each tick: the keys a player holds
    std::vector<Frame> shots;
    TGliderPlacement gliderAt{};  // where the first shot's glider is drawn

    static void beforeRender(void* parameter) {
        auto& s = *static_cast<Shooting*>(parameter);
        CGame& game = *s.game;
        if (s.frame < kRideTicks) {
            s.song->playPosition += s.song->chunkBytes + 1;
            s.song->liveSpectrum(s.frame);
            if (s.steer) s.steer(game, s.frame);
            gameProcess(&game);
            return;
        }
        const size_t shot = static_cast<size_t>(s.frame - kRideTicks);
        s.setUps[shot](game);
        if (shot == 0) {
            TRideHistory history = rideHistory();  // a copy: the game's render moves the real one on
            s.gliderAt = placeGlider(game, history);
        }
    }
    static void afterRender(void* parameter) {
        auto& s = *static_cast<Shooting*>(parameter);
        if (s.frame++ < kRideTicks) return;
        EngineWindowParams window;
        s.game->engineCore->getWindowParams(&window);
        s.shots.push_back(readFrame(window.width, window.height));
        if (s.shots.size() == s.setUps.size()) s.game->engineCore->quit();
    }
};

// Pixels of the star's own colour (that channel lit, the other two dark, and no wall colour)
// in a square around where the star on `ring` is drawn.
int starPixels(const Frame& frame, const TTrekRing& ring, const std::set<Rgb>& walls) {
    const double a = ring.starAngle * 3.14159265358979323846 / 180.0;
    const ScreenPoint centre = project(frame, std::cos(a) * 2.2 + ring.x, std::sin(a) * 2.2 + ring.y, ring.z);
    const int reach = static_cast<int>(std::ceil(0.75 * pixelsPerUnit(frame, ring.z)));
    const int channel = ring.starColour;
    int found = 0;
    for (int y = static_cast<int>(centre.y) - reach; y <= static_cast<int>(centre.y) + reach; ++y)
        for (int x = static_cast<int>(centre.x) - reach; x <= static_cast<int>(centre.x) + reach; ++x) {
            if (!frame.inside(x, y)) continue;
            const Rgb p = frame.at(x, y);
            bool pure = p[channel] > 120;
            for (int other = 0; other < 3; ++other)
                if (other != channel && p[other] > 40) pure = false;
            if (pure && walls.count(p) == 0) ++found;
        }
    return found;
}

struct Box {
    int left, top, right, bottom;  // inclusive
    bool holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

struct Difference {
    int total = 0;
    int inBox = 0;
    int onEdge = 0;  // changed pixels on the window's outermost rows and columns
};
Difference difference(const Frame& a, const Frame& b, const Box& box) {
    Difference d;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (a.at(x, y) == b.at(x, y)) continue;
            ++d.total;
            d.inBox += box.holds(x, y) ? 1 : 0;
            d.onEdge += (x == 0 || y == 0 || x == a.width - 1 || y == a.height - 1) ? 1 : 0;
        }
    return d;
}

class RideFrames : public ::testing::Test {
protected:
    void SetUp() override {
        audioScript().reset();
        audioScript().recordQueries = false;
        song.install();
        // Built where no engine is found, the ride object returns at once; the test then does
        // what its constructor would, with its own procedures around the game's.
        game = std::make_unique<CGame>(0, false, "song.mp3");
        folder.installEngine(VOXLANE_LIBRARY);
        folder.installFile(DATA_PACK, "data.zip");
    }

    // Opens the window as the ride does and runs the loop until every shot is taken.
    void shoot(Shooting& shooting, uint32_t width = 800, uint32_t height = 600) {
        shooting.game = game.get();
        shooting.song = &song;
        ASSERT_NE(loadEngine(kEngineLibraryPath, &game->engineCore, 0) & 0xFF, 0u);
        EngineCore* core = game->engineCore;
        EngineWindowParams params;
        params.width = width;
        params.height = height;
        params.multisampling = 4;
        params.fullscreen = 0;
        ASSERT_TRUE(core->initialise(0, "Sonorail", &params, 0x21, 0x10));
        core->configureCore(0);
        core->addProcedure(kEngineProcInit, gameInit, game.get());
        core->addProcedure(kEngineProcFree, gameFree, game.get());
        core->addProcedure(kEngineProcRender, Shooting::beforeRender, &shooting);
        core->addProcedure(kEngineProcRender, gameRender, game.get());
        core->addProcedure(kEngineProcRender, Shooting::afterRender, &shooting);
        ASSERT_TRUE(core->run());
        ASSERT_EQ(shooting.shots.size(), shooting.setUps.size());
    }

    // Another ride of the song from its start, in the same program folder.
    void rideAgain() {
        game.reset();
        folder.removeEngine();
        audioScript().reset();
        audioScript().recordQueries = false;
        song = RideSong();
        song.install();
        game = std::make_unique<CGame>(0, false, "song.mp3");
        folder.installEngine(VOXLANE_LIBRARY);
    }

    RideFolder folder;
    RideSong song;
    std::unique_ptr<CGame> game;
};

TEST_F(RideFrames, TubeWallsStarAndGliderThenHitAndPause) {
    Shooting shooting;
    EngineMesh* glider = nullptr;
    std::set<Rgb> walls;
    std::vector<TTrekRing> rings;
    shooting.setUps = {
        [&](CGame& g) {  // as ridden, with a run of green stars to show and no hit
            g.hitTimer = -1;
            g.score = 1250;
            g.combo = 3;
            g.comboColour = 1;
            walls = wallColours(g, true);
            rings = g.trekRings;
        },
        [&](CGame& g) {  // the same without the glider's mesh
            glider = g.meshGlider;
            g.meshGlider = nullptr;
        },
        [&](CGame& g) {  // paused
            g.meshGlider = glider;
            g.paused = true;
        },
        [&](CGame& g) {  // a wall just hit: the run of stars is broken and 100 points are gone
            g.paused = false;
            g.hitTimer = kHitTimer;
            g.combo = 0;
            g.comboColour = 5;
            g.score -= 100;
        },
    };
    shoot(shooting);
    if (HasFatalFailure()) return;
    const Frame& normal = shooting.shots[0];
    const Frame& noGlider = shooting.shots[1];
    const Frame& paused = shooting.shots[2];
    const Frame& hit = shooting.shots[3];
    normal.save("ride-normal.png");
    paused.save("ride-paused.png");
    hit.save("ride-hit.png");
    ASSERT_NE(glider, nullptr) << "the data pack's glider did not load";
    const int area = normal.width * normal.height;

    // The tube: plenty of white.
    const int tubeLit = normal.count(white);
    EXPECT_GT(tubeLit, area / 20);

    // Wall blocks in the colours the music gives them, reds, greens and blues among them.
    int wallPixels = 0;
    std::array<int, 3> strongest{};
    for (int y = 0; y < normal.height; ++y)
        for (int x = 0; x < normal.width; ++x) {
            const Rgb p = normal.at(x, y);
            if (walls.count(p) == 0) continue;
            ++wallPixels;
            ++strongest[static_cast<size_t>(std::max_element(p.begin(), p.end()) - p.begin())];
        }
    EXPECT_GT(wallPixels, area / 50);
    EXPECT_GT(strongest[0], 200);
    EXPECT_GT(strongest[1], 200);
    EXPECT_GT(strongest[2], 200);

    // A star in its colour where its ring carries it.
    int bestStar = 0;
    int starsInView = 0;
    for (const TTrekRing& ring : rings) {
        if (!ring.hasStar || ring.z > -2.0f) continue;
        ++starsInView;
        bestStar = std::max(bestStar, starPixels(normal, ring, walls));
    }
    EXPECT_GT(starsInView, 0) << "the song gave the tunnel no stars";
    EXPECT_GE(bestStar, 100);

    // The glider: what taking its mesh away changes lies around where it is placed, whole
    // inside the window.
    const ScreenPoint g = project(normal, shooting.gliderAt.x, shooting.gliderAt.y, shooting.gliderAt.z);
    const int reach = static_cast<int>(1.1 * pixelsPerUnit(normal, shooting.gliderAt.z));
    const Box gliderBox{static_cast<int>(g.x) - reach, static_cast<int>(g.y) - reach, static_cast<int>(g.x) + reach,
                        static_cast<int>(g.y) + reach};
    const Difference gliderShown = difference(normal, noGlider, gliderBox);
    EXPECT_GT(gliderShown.total, 500);
    EXPECT_EQ(gliderShown.inBox, gliderShown.total);
    EXPECT_EQ(gliderShown.onEdge, 0) << "the glider is cut off by the window's edge";

    // Paused: each of the three texts shows, centred on its own line around the middle.
    ASSERT_NE(game->font, nullptr);
    uint32_t lineWidth = 0, lineHeight = 0;
    game->font->measureText("PAUSE", &lineWidth, &lineHeight);
    const int middle = paused.height / 2;
    const char* texts[] = {"PAUSE", "Press \"Enter\" to quit.", "Press \"Space\" to continue."};
    for (int line = 0; line < 3; ++line) {
        uint32_t w = 0, h = 0;
        game->font->measureText(texts[line], &w, &h);
        const int top = middle + (line - 1) * static_cast<int>(lineHeight);
        const Box box{(paused.width - static_cast<int>(w)) / 2, top, (paused.width + static_cast<int>(w)) / 2 - 1,
                      top + static_cast<int>(h) - 1};
        int changed = 0;
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x) changed += paused.at(x, y) != normal.at(x, y) ? 1 : 0;
        EXPECT_GT(changed, static_cast<int>(w * h) / 10) << texts[line];

        // Every glyph stands out from the tiles under it, white ones too: within the columns its
        // advance spans, and the outline's reach above and below, pixels far from the scene's.
        const std::string text = texts[line];
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == ' ') continue;
            uint32_t before = 0, through = 0;
            game->font->measureText(text.substr(0, i).c_str(), &before, &h);
            game->font->measureText(text.substr(0, i + 1).c_str(), &through, &h);
            int standsOut = 0;
            for (int y = box.top - 2; y <= box.bottom + 2; ++y)
                for (int x = box.left + static_cast<int>(before); x < box.left + static_cast<int>(through); ++x) {
                    const Rgb a = paused.at(x, y), b = normal.at(x, y);
                    int most = 0;
                    for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a[c] - b[c]));
                    standsOut += most >= 96 ? 1 : 0;
                }
            EXPECT_GE(standsOut, 10) << "'" << text[i] << "' of " << text << " is lost in the tiles under it";
        }
    }

    // A hit: the flash covers the whole window, so what was black glows dark red, and the tube
    // is only its outlines.
    int blackBefore = 0;
    int flashedAfter = 0;
    for (int y = 0; y < normal.height; ++y)
        for (int x = 0; x < normal.width; ++x) {
            if (normal.at(x, y) != Rgb{0, 0, 0}) continue;
            ++blackBefore;
            flashedAfter += closeTo(hit.at(x, y), {kHitTimer, 0, 0}, 2) ? 1 : 0;
        }
    EXPECT_GT(blackBefore, area / 10);
    EXPECT_GT(flashedAfter, blackBefore * 9 / 10);
    EXPECT_EQ(hit.count([](const Rgb& p) { return p == Rgb{0, 0, 0}; }), 0);
    const int hitLit = hit.count([](const Rgb& p) { return p[0] >= 250 && p[1] >= 215 && p[2] >= 215; });
    EXPECT_GT(hitLit, area / 400) << "no outlines drawn";
    EXPECT_LT(hitLit, tubeLit / 3) << "the scene is not wireframe";
}

// A ride steered from the bottom of the tube round to its right-hand side and recorded, then the
// song ridden again hands off with that recording as its ghost. The ghost is drawn where the
// first ride's glider was, pale cyan and see-through (its pixels move at most half way from the
// scene's colour, but for the few where the mesh folds over itself), with the lead under the
// score and nothing else changed; and a ghost riding just beside the player never covers any of
// the player's glider. The ghost frame is kept as ride-ghost.png.
TEST_F(RideFrames, TheGhostRidesWhereTheFirstRideWasAndNeverHidesThePlayer) {
    struct ForgetFinder {
        ~ForgetFinder() { rideGhostFinder() = nullptr; }
    } forget;
    CHeldKeys keys;
    Shooting first;
    first.steer = [&keys](CGame& g, int tick) {
        g.input = &keys;
        keys.held = tick < 15 ? 205 : 0;  // Right: 15 steps of 6 degrees, from 270 to 0
    };
    first.setUps = {[](CGame&) {}};
    shoot(first);
    if (HasFatalFailure()) return;
    const auto best = std::make_shared<const TRideRecording>(game->recording);
    ASSERT_EQ(best->tickCount(), kRideTicks + 1u);
    EXPECT_EQ(best->angleAt(0), 270.0f);
    EXPECT_EQ(best->angleAt(kRideTicks), 0.0f);

    rideAgain();
    int asked = 0;
    rideGhostFinder() = [&](const std::string&, const TMusicIdentity&) {
        ++asked;
        return best;
    };
    game->options.ghost = true;
    auto beside = std::make_shared<TRideRecording>();
    for (int tick = 0; tick <= kRideTicks; ++tick) beside->record(282.0f, 0);  // two steps off the player

    // Every shot places the gliders from the same smoothed centre.
    TRideHistory history;
    TGliderPlacement player{};
    EngineMesh* glider = nullptr;
    Shooting second;
    second.setUps = {
        [&](CGame& g) {  // the ghost as found
            g.hitTimer = -1;
            history = rideHistory();
            TRideHistory copy = history;
            player = placeGlider(g, copy);
        },
        [&](CGame& g) {  // no ghost
            rideHistory() = history;
            g.options.ghost = false;
        },
        [&](CGame& g) {  // no ghost and no glider: where the player's glider is
            rideHistory() = history;
            glider = g.meshGlider;
            g.meshGlider = nullptr;
        },
        [&](CGame& g) {  // a ghost just beside the player
            rideHistory() = history;
            g.meshGlider = glider;
            g.options.ghost = true;
            g.ghost = beside;
        },
    };
    shoot(second);
    if (HasFatalFailure()) return;
    EXPECT_EQ(asked, 1);
    ASSERT_NE(glider, nullptr) << "the data pack's glider did not load";
    EXPECT_EQ(game->playerAngle, 270.0f);
    const Frame& withGhost = second.shots[0];
    const Frame& plain = second.shots[1];
    const Frame& noGlider = second.shots[2];
    const Frame& overlapping = second.shots[3];
    withGhost.save("ride-ghost.png");
    overlapping.save("ride-ghost-beside.png");

    auto boxAround = [&](const TGliderPlacement& at) {
        const ScreenPoint c = project(plain, at.x, at.y, at.z);
        const int reach = static_cast<int>(1.1 * pixelsPerUnit(plain, at.z));
        return Box{static_cast<int>(c.x) - reach, static_cast<int>(c.y) - reach, static_cast<int>(c.x) + reach,
                   static_cast<int>(c.y) + reach};
    };
    const Box ghostBox = boxAround(placeGliderAt(player, best->angleAt(kRideTicks)));
    const Box playerBox = boxAround(player);
    ASSERT_TRUE(ghostBox.right < playerBox.left || playerBox.right < ghostBox.left || ghostBox.bottom < playerBox.top ||
                playerBox.bottom < ghostBox.top)
        << "the two rides' gliders are too close for the test to tell them apart";

    // The ghost where the first ride's glider was, the lead on the line under the score, and
    // nothing else changed.
    ASSERT_NE(game->font, nullptr);
    uint32_t lineWidth = 0, lineHeight = 0;
    game->font->measureText("0", &lineWidth, &lineHeight);
    const Box leadLine{0, 10 + static_cast<int>(lineHeight), plain.width - 1, 10 + 2 * static_cast<int>(lineHeight) + 2};
    const Difference ghostShown = difference(withGhost, plain, ghostBox);
    const Difference leadShown = difference(withGhost, plain, leadLine);
    EXPECT_GT(ghostShown.inBox, 300);
    EXPECT_GT(leadShown.inBox, 50) << "no lead under the score";
    EXPECT_EQ(ghostShown.inBox + leadShown.inBox, ghostShown.total);
    // Blended at half: every changed pixel at most half way from the scene's colour to any other,
    // and pale cyan: bluer than it is red.
    int halfWay = 0, cyan = 0;
    for (int y = ghostBox.top; y <= ghostBox.bottom; ++y)
        for (int x = ghostBox.left; x <= ghostBox.right; ++x) {
            if (!plain.inside(x, y) || withGhost.at(x, y) == plain.at(x, y)) continue;
            const Rgb a = withGhost.at(x, y), b = plain.at(x, y);
            int most = 0;
            for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a[c] - b[c]));
            halfWay += most <= 131 ? 1 : 0;
            cyan += a[2] > a[0] ? 1 : 0;
        }
    EXPECT_GE(halfWay, ghostShown.inBox * 95 / 100) << "the ghost is not see-through";
    EXPECT_GE(cyan, ghostShown.inBox * 9 / 10);

    // The player's glider: the pixels its mesh covers wholly (every neighbour covered too, so no
    // edge pixel whose samples are partly the scene behind) are the same with a ghost beside it.
    auto covered = [&](int x, int y) { return plain.inside(x, y) && plain.at(x, y) != noGlider.at(x, y); };
    int inside = 0, changedInside = 0, ghostOutside = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) {
            bool whole = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) whole = whole && covered(x + dx, y + dy);
            const bool changed = overlapping.at(x, y) != plain.at(x, y);
            if (whole) {
                ++inside;
                changedInside += changed ? 1 : 0;
            } else if (changed && !covered(x, y) && playerBox.holds(x, y)) {
                ++ghostOutside;
            }
        }
    EXPECT_GT(inside, 300);
    EXPECT_EQ(changedInside, 0) << "the ghost shows over the player's glider";
    EXPECT_GT(ghostOutside, 100) << "the ghost beside the player was not drawn";
}

// A best ride that was quit early: past its last entry the ghost is gone, the lead is against
// its final score, and the line under the lead says the ghost's ride ended, whole and centred;
// while the ghost still rides that line is not there. Kept as ride-ghost-ended.png.
TEST_F(RideFrames, AGhostWhoseRideEndedSaysSoUnderTheLead) {
    struct ForgetFinder {
        ~ForgetFinder() { rideGhostFinder() = nullptr; }
    } forget;
    auto quitEarly = std::make_shared<TRideRecording>();
    for (int tick = 0; tick < kRideTicks / 3; ++tick) quitEarly->record(0.0f, tick * 10);
    auto stillRiding = std::make_shared<TRideRecording>();
    for (int tick = 0; tick <= 2 * kRideTicks; ++tick) stillRiding->record(0.0f, tick * 10);
    rideGhostFinder() = [&](const std::string&, const TMusicIdentity&) { return quitEarly; };
    game->options.ghost = true;
    TRideHistory history;
    Shooting shooting;
    shooting.setUps = {
        [&](CGame& g) {  // the ghost's ride over
            g.hitTimer = -1;
            history = rideHistory();
        },
        [&](CGame& g) {  // no ghost
            rideHistory() = history;
            g.options.ghost = false;
        },
        [&](CGame& g) {  // a ghost still riding, on the right of the tube
            rideHistory() = history;
            g.options.ghost = true;
            g.ghost = stillRiding;
        },
    };
    shoot(shooting);
    if (HasFatalFailure()) return;
    const Frame& ended = shooting.shots[0];
    const Frame& plain = shooting.shots[1];
    const Frame& riding = shooting.shots[2];
    ended.save("ride-ghost-ended.png");

    ASSERT_NE(game->font, nullptr);
    uint32_t textWidth = 0, lineHeight = 0;
    game->font->measureText("Ghost's ride ended", &textWidth, &lineHeight);
    const int line = static_cast<int>(lineHeight);
    const Box leadLine{0, 10 + line, plain.width - 1, 10 + 2 * line - 1};
    const Box endedLine{0, 10 + 2 * line, plain.width - 1, 10 + 3 * line + 2};
    // Nothing but the two lines changed: no ghost is drawn any more.
    const Difference lead = difference(ended, plain, leadLine);
    const Difference told = difference(ended, plain, endedLine);
    EXPECT_GT(lead.inBox, 50) << "no lead under the score";
    EXPECT_GT(told.inBox, 200) << "nothing under the lead";
    EXPECT_EQ(lead.inBox + told.inBox, lead.total);
    int left = plain.width, right = -1;
    for (int y = endedLine.top; y <= endedLine.bottom; ++y)
        for (int x = 0; x < plain.width; ++x)
            if (ended.at(x, y) != plain.at(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(right - left + 1, static_cast<int>(textWidth) * 9 / 10) << "the line is not whole";
    EXPECT_NEAR(left + right, plain.width, 8) << "the line is not centred";
    // While the ghost rides, its line is not there.
    EXPECT_EQ(difference(riding, plain, endedLine).inBox, 0);
}

// A controller in use, as the engine would report one, for the pause screen to name its buttons.
class OneController final : public EngineControls {
public:
    uint32_t subsystemKind() const override { return kKind; }
    bool clearActions() override { return true; }
    bool bindAction(uint32_t, uint32_t, int32_t, bool, bool) override { return true; }
    bool getControllerCount(uint32_t* count) override {
        *count = 1;
        return true;
    }
};

// The pause screen in real frames names the keys the player bound, and a controller's buttons
// while one is in use: each text centred on its line, nothing of the default's left beside it.
// The frame with "Go on" on R and "End" on Q is docs/pause-rebound-keys.png.
TEST_F(RideFrames, PauseTextsNameTheBoundKeys) {
    struct Case {
        const char* what;
        uint32_t resumeKey, endKey;
        bool controller;
        const char* quit;
        const char* goOn;
    };
    const TRideControls defaults;
    const Case cases[] = {
        {"default keys", defaults.keys[kActionResume], defaults.keys[kActionEnd], false, "Press \"Enter\" to quit.",
         "Press \"Space\" to continue."},
        {"go on R, end Q", 0x13, 0x10, false, "Press \"Q\" to quit.", "Press \"R\" to continue."},
        {"go on R, end Q, a controller", 0x13, 0x10, true, "Press \"Q\" or \"B\" to quit.",
         "Press \"R\" or \"A\" to continue."},
    };
    OneController controller;
    Shooting shooting;
    shooting.setUps.push_back([](CGame& g) { g.hitTimer = -1; });
    for (const Case& c : cases)
        shooting.setUps.push_back([&c, &controller](CGame& g) {
            g.paused = true;
            g.options.controls.keys[kActionResume] = c.resumeKey;
            g.options.controls.keys[kActionEnd] = c.endKey;
            g.engineControls = c.controller ? &controller : nullptr;
        });
    shoot(shooting, 1024, 768);
    if (HasFatalFailure()) return;
    shooting.shots[2].save("pause-rebound-keys.png");
    ASSERT_NE(game->font, nullptr);
    const Frame& normal = shooting.shots[0];
    uint32_t lineWidth = 0, lineHeight = 0;
    game->font->measureText("PAUSE", &lineWidth, &lineHeight);
    const int middle = normal.height / 2;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const Frame& paused = shooting.shots[i + 1];
        const char* texts[] = {c.quit, c.goOn};
        for (int line = 0; line < 2; ++line) {
            uint32_t w = 0, h = 0;
            game->font->measureText(texts[line], &w, &h);
            const int top = middle + line * static_cast<int>(lineHeight);
            const Box box{(paused.width - static_cast<int>(w)) / 2, top, (paused.width + static_cast<int>(w)) / 2 - 1,
                          top + static_cast<int>(h) - 1};
            // The outline reaches a few pixels past the glyphs' advance.
            const Box reach{box.left - 4, box.top, box.right + 4, box.bottom};
            int inside = 0, beside = 0;
            for (int y = box.top; y <= box.bottom; ++y)
                for (int x = 0; x < paused.width; ++x) {
                    if (paused.at(x, y) == normal.at(x, y)) continue;
                    if (box.holds(x, y)) ++inside;
                    else if (!reach.holds(x, y)) ++beside;
                }
            EXPECT_GT(inside, static_cast<int>(w * h) / 10) << texts[line];
            EXPECT_EQ(beside, 0) << texts[line] << " is not the text drawn on its line";
        }
    }
}

// Star shapes and the colour-blind palette in a ride frame. The stars are placed by hand on the
// ridden tunnel: a red, a green and a blue one near enough to see their shapes, and a green and
// then a blue one on the farthest ring, where a sprite is smallest (about ten pixels at 800 x 600).
TEST_F(RideFrames, StarShapesDifferByColourDownToTheFarEnd) {
    struct Placed {
        size_t ring;
        uint8_t colour;
        float angle;
    };
    std::vector<Placed> placed;
    std::vector<TTrekRing> rings;
    auto place = [&](CGame& g) {
        // A bare tunnel, so that what shows through a ring's middle is tile or black, never a wall.
        for (TTrekRing& ring : g.trekRings) {
            ring.hasStar = false;
            ring.dataRef = -1;
        }
        auto nearest = [&](float z) {
            size_t best = 0;
            for (size_t i = 0; i < g.trekRings.size(); ++i)
                if (std::fabs(g.trekRings[i].z - z) < std::fabs(g.trekRings[best].z - z)) best = i;
            return best;
        };
        size_t farthest = 0;
        for (size_t i = 0; i < g.trekRings.size(); ++i)
            if (g.trekRings[i].z < g.trekRings[farthest].z) farthest = i;
        placed = {{nearest(-4.5f), 0, 150.0f}, {nearest(-5.5f), 1, 90.0f}, {nearest(-6.5f), 2, 30.0f},
                  {farthest, 1, 120.0f}};
        for (const Placed& p : placed) {
            TTrekRing& ring = g.trekRings[p.ring];
            ring.hasStar = true;
            ring.starColour = p.colour;
            ring.starAngle = p.angle;
        }
        g.hitTimer = -1;
        g.combo = 0;
        rings = g.trekRings;
    };
    // The far ring carries a green star in the first two frames and a blue one in the next two.
    Shooting shooting;
    shooting.setUps = {
        [&](CGame& g) {  // shapes off: the ride as it has always looked
            place(g);
            g.options.starShapes = false;
        },
        [&](CGame& g) { g.options.starShapes = true; },
        [&](CGame& g) {  // the far ring's star turned blue, shapes off and on
            g.trekRings[placed[3].ring].starColour = 2;
            g.options.starShapes = false;
        },
        [&](CGame& g) { g.options.starShapes = true; },
        [&](CGame& g) {  // the palette, shapes on, the near stars with a green combo
            g.trekRings[placed[3].ring].starColour = 1;
            g.options.colourBlindPalette = true;
            g.combo = 4;
            g.comboColour = 1;
        },
    };
    game->options.starShapes = true;  // init loads the shapes only for a ride that has them on
    shoot(shooting);
    if (HasFatalFailure()) return;
    ASSERT_NE(game->texStarRing, nullptr);
    ASSERT_NE(game->texStarRing, game->texStar) << "the ring sprite did not load";
    ASSERT_NE(game->texStarDiamond, game->texStar) << "the diamond sprite did not load";
    const Frame& off = shooting.shots[0];
    const Frame& on = shooting.shots[1];
    shooting.shots[1].save("ride-star-shapes.png");
    shooting.shots[4].save("ride-colour-blind-palette.png");

    // Where a star is drawn: the middle of its own colour's pixels in the shapes-off frame, near
    // where its ring and angle project (the projection is only roughly the engine's), and the box
    // its quad covers around that.
    auto boxOf = [&](const TTrekRing& ring, float angle) {
        const double a = angle * 3.14159265358979323846 / 180.0;
        const ScreenPoint guess = project(off, std::cos(a) * 2.2 + ring.x, std::sin(a) * 2.2 + ring.y, ring.z);
        const double side = pixelsPerUnit(off, ring.z);
        const int channel = ring.starColour;
        double sx = 0, sy = 0, n = 0;
        for (int y = static_cast<int>(guess.y - side); y <= static_cast<int>(guess.y + side); ++y)
            for (int x = static_cast<int>(guess.x - side); x <= static_cast<int>(guess.x + side); ++x) {
                if (!off.inside(x, y)) continue;
                const Rgb p = off.at(x, y);
                bool lit = p[channel] > 100;
                for (int other = 0; other < 3; ++other) lit = lit && (other == channel || p[other] < 60);
                if (!lit) continue;
                sx += x;
                sy += y;
                ++n;
            }
        const ScreenPoint c = n > 0 ? ScreenPoint{sx / n, sy / n} : guess;
        const int reach = static_cast<int>(std::ceil(0.75 * side));
        return std::make_pair(c, Box{static_cast<int>(c.x) - reach, static_cast<int>(c.y) - reach,
                                     static_cast<int>(c.x) + reach, static_cast<int>(c.y) + reach});
    };
    // Pixels of a star's own colour in its box: that channel lit, the other two dark.
    auto pure = [](const Frame& f, const Box& box, int channel) {
        int n = 0;
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x) {
                if (!f.inside(x, y)) continue;
                const Rgb p = f.at(x, y);
                bool lit = p[channel] > 100;
                for (int other = 0; other < 3; ++other) lit = lit && (other == channel || p[other] < 60);
                n += lit ? 1 : 0;
            }
        return n;
    };
    auto middle = [](const Frame& f, const ScreenPoint& c) { return f.at(static_cast<int>(c.x), static_cast<int>(c.y)); };

    // Near stars: red keeps its sprite, pixel for pixel; green's middle opens into a ring; blue's
    // diamond covers more than the star's notched outline. Nothing outside the stars changes.
    Box nearBoxes[3];
    for (int i = 0; i < 3; ++i) nearBoxes[i] = boxOf(rings[placed[i].ring], placed[i].angle).second;
    const Box far = boxOf(rings[placed[3].ring], placed[3].angle).second;
    EXPECT_EQ(difference(off, on, nearBoxes[0]).inBox, 0) << "the red star changed";
    // The glider's placement follows every frame drawn, so it is left out: the upper half only.
    int outside = 0;
    for (int y = 0; y < off.height / 2; ++y)
        for (int x = 0; x < off.width; ++x) {
            bool inStar = far.holds(x, y);
            for (const Box& box : nearBoxes) inStar = inStar || box.holds(x, y);
            if (inStar || off.at(x, y) == on.at(x, y)) continue;
            if (outside++ == 0) ADD_FAILURE() << "first change outside the stars at " << x << "," << y;
        }
    EXPECT_EQ(outside, 0) << "shapes changed pixels outside the stars";

    // The ring's middle is open: green without the shapes, the tile or black with them.
    const auto [greenCentre, greenBox] = boxOf(rings[placed[1].ring], placed[1].angle);
    auto green = [](const Rgb& p) { return p[1] > 100 && p[0] < 60 && p[2] < 60; };
    EXPECT_TRUE(green(middle(off, greenCentre)));
    EXPECT_FALSE(green(middle(on, greenCentre))) << "the ring has no open middle";
    EXPECT_GT(difference(off, on, greenBox).inBox, 100);
    // The diamond's straight sides reach where the star has notches.
    EXPECT_GT(pure(on, nearBoxes[2], 2), pure(off, nearBoxes[2], 2) * 23 / 20) << "the diamond is no fuller than the star";

    // Far end: both shapes still differ from the star by pixels, each in its own way.
    const auto farCentre = boxOf(rings[placed[3].ring], placed[3].angle).first;
    const double farSide = pixelsPerUnit(off, rings[placed[3].ring].z);
    EXPECT_LT(farSide, 12.0);
    const Frame& farStarBlue = shooting.shots[2];
    const Frame& farDiamond = shooting.shots[3];
    EXPECT_GT(difference(off, on, far).inBox, 10) << "a far ring looks like a far star (" << farSide << " pixels)";
    EXPECT_GT(difference(farStarBlue, farDiamond, far).inBox, 10)
        << "a far diamond looks like a far star (" << farSide << " pixels)";
    const Rgb farOff = middle(off, farCentre), farOn = middle(on, farCentre);
    EXPECT_GT(std::abs(farOn[0] - farOff[0]) + std::abs(farOn[1] - farOff[1]) + std::abs(farOn[2] - farOff[2]), 60)
        << "the far ring's middle is not open: " << int(farOff[0]) << "," << int(farOff[1]) << "," << int(farOff[2])
        << " -> " << int(farOn[0]) << "," << int(farOn[1]) << "," << int(farOn[2]);
    EXPECT_GT(pure(farDiamond, far, 2), pure(farStarBlue, far, 2)) << "the far diamond is not fuller";

    // The palette: the near green star is drawn sky blue where its sprite is opaque.
    const Frame& palette = shooting.shots[4];
    int sky = 0;
    for (int y = greenBox.top; y <= greenBox.bottom; ++y)
        for (int x = greenBox.left; x <= greenBox.right; ++x)
            sky += closeTo(palette.at(x, y), {62, 173, 204}, 12) ? 1 : 0;
    EXPECT_GT(sky, 20);
}

// "Calm visuals" against the default drawing of the same moment: the tube in a dim grey instead
// of white, the wall blocks in their own colours as before, and a hit neither turns the scene to
// outlines nor starts with the whole veil: it fades in from nothing to less than the default's.
TEST_F(RideFrames, CalmVisualsDimTheTubeKeepTheWallsAndSoftenAHit) {
    Shooting shooting;
    std::set<Rgb> walls;
    shooting.setUps = {
        [&](CGame& g) {
            g.hitTimer = -1;
            walls = wallColours(g, true);
        },
        [](CGame& g) { g.options.calmVisuals = true; },
        [](CGame& g) { g.hitTimer = 50; },  // the tick of the hit
        [](CGame& g) { g.hitTimer = 42; },  // the veil at its strongest
    };
    shoot(shooting);
    if (HasFatalFailure()) return;
    const Frame& normal = shooting.shots[0];
    const Frame& calm = shooting.shots[1];
    const Frame& justHit = shooting.shots[2];
    const Frame& veiled = shooting.shots[3];
    calm.save("ride-calm.png");
    veiled.save("ride-calm-hit.png");
    const int area = normal.width * normal.height;

    // White tiles give way to the calm grey (77, 84, 97), about as many of them.
    const auto calmTile = [](const Rgb& p) { return closeTo(p, {77, 84, 97}, 3); };
    const int whiteTiles = normal.count(white);
    const int greyTiles = calm.count(calmTile);
    EXPECT_GT(whiteTiles, area / 20);
    EXPECT_LT(normal.count(calmTile), area / 1000);
    EXPECT_GT(greyTiles, whiteTiles / 2);
    EXPECT_LT(calm.count(white), whiteTiles / 20) << "the tube is still white";

    // The wall blocks keep their colours.
    const auto isWall = [&](const Rgb& p) { return walls.count(p) != 0; };
    const int wallPixels = normal.count(isWall);
    EXPECT_GT(wallPixels, area / 50);
    EXPECT_GT(calm.count(isWall), wallPixels * 9 / 10);

    // The hit's first frame: what was black stays black (the veil starts from nothing).
    int black = 0, stillBlack = 0, darkRed = 0;
    for (int y = 0; y < calm.height; ++y)
        for (int x = 0; x < calm.width; ++x) {
            if (calm.at(x, y) != Rgb{0, 0, 0}) continue;
            ++black;
            stillBlack += justHit.at(x, y) == Rgb{0, 0, 0} ? 1 : 0;
            darkRed += closeTo(veiled.at(x, y), {38, 0, 0}, 2) ? 1 : 0;
        }
    EXPECT_GT(black, area / 10);
    EXPECT_GT(stillBlack, black * 95 / 100);
    // At its strongest the veil is a dark red, under the default's (50 at the hit).
    EXPECT_GT(darkRed, black * 9 / 10);
    // Still filled: the tiles are there under the veil, not only their outlines.
    const auto tileUnderVeil = [](const Rgb& p) { return p[1] >= 60 && p[1] <= 80 && p[2] >= 70 && p[2] <= 90; };
    EXPECT_GT(veiled.count(tileUnderVeil), greyTiles * 9 / 10) << "the scene turned to outlines";
}

}  // namespace
