// The demo song's second drop as a player sees it: the real audio library analyses the bundled
// song, the real engine draws the ride with the real data pack, and the frame is read back.
// Wall blocks made from the song's own spectrum stand in the tunnel, in their colours, on
// several rings. The frame is kept as build/tests/artifacts/demo-ride.png (docs/ holds a copy).
//
// As in RideFrames.cpp the test opens the window the way the ride does and drives the game's
// own process procedure from a render procedure of its own, so what is drawn does not depend on
// the machine's speed. The ride follows a second decode channel of the song, read one snapshot's
// spacing a tick (see DemoSongRide.cpp), and a star-chasing player holds the arrow keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "game/EngineLoader.h"
#include "game/Game.h"
#include "game/GameProcedures.h"
#include "game/GhostDrawing.h"
#include "game/GhostLook.h"
#include "game/RideGhost.h"
#include "game/RideHistory.h"
#include "game/RideLevel.h"
#include "game/RideRival.h"
#include "game/RingGeometry.h"
#include "tests/fakes/RideFolder.h"
#include "tests/game/FrameReadback.h"
#include "tests/game/HeldKeys.h"
#include "tests/game/StarChaser.h"

namespace {

constexpr double kStartSeconds = 50.0;  // the break's end: the second build and drop follow
constexpr uint32_t kLeastTicks = 360;   // into the second drop, with the tunnel full of it
constexpr uint32_t kMostTicks = 600;    // the song's last bars are near
constexpr uint32_t kTicksPerFrame = 8;  // up to kLeastTicks
constexpr uint32_t kSettlingTicks = 30; // then one tick a frame, so the glider's smoothing is as in a ride
// The ride's tick at the start: the one whose place in the song is kStartSeconds.
constexpr uint32_t kStartTick = static_cast<uint32_t>(kStartSeconds / 0.033 + 0.5);

// Wall rings in front of the glider whose blocks show, and the colours of their blocks.
std::map<Rgb, int> blockColoursByRing(const CGame& game) {
    std::map<Rgb, int> owner;
    for (size_t i = 0; i < game.trekRings.size(); ++i) {
        const TTrekRing& ring = game.trekRings[i];
        const float* walls = game.wallsOf(ring);
        if (walls == nullptr || ring.z > -4.0f) continue;
        for (int j = 0; j < (ring.coarse ? 20 : 40); ++j)
            if (walls[j + 2] > 0.0075f) owner.emplace(bytesOf(CGame::blockColour(walls[j + 2])), static_cast<int>(i));
    }
    return owner;
}

int wallRingsInView(const CGame& game, float farthest = -24.0f) {
    int count = 0;
    for (const TTrekRing& ring : game.trekRings) {
        const float* walls = game.wallsOf(ring);
        if (walls == nullptr || ring.z > -4.0f || ring.z < farthest) continue;
        bool shows = false;
        for (int j = 0; j < (ring.coarse ? 20 : 40); ++j) shows = shows || walls[j + 2] > 0.0075f;
        count += shows ? 1 : 0;
    }
    return count;
}

struct TDemoShot {
    CGame* game = nullptr;
    CHeldKeys keys;
    AudioHandle heard = 0;
    uint32_t ticks = 0;
    uint32_t shotAt = 0;  // the tick after which the shot is taken
    uint32_t shotTick = 0;  // when set, the shot is taken after this tick whatever the ride shows
    bool handsOff = false;  // no keys: the glider stays where the ride starts it
    bool nearWalls = false;  // wait for three wall rings in the nearer half of the tunnel
    bool taken = false;
    Frame frame;
    std::map<Rgb, int> blockOwners;
    std::set<Rgb> previewColours;
    // A ghost made up as the ride goes: 40 degrees to the glider's left, 350 points behind.
    std::shared_ptr<TRideRecording> ghost;
    // A friend's ride made up the same way: 40 degrees to the glider's right, 120 points ahead.
    std::shared_ptr<TRivalGhost> rival;

    void tick() {
        // The music heard as far as the ride's place, so it neither ends nor runs ahead.
        while (audioIsActive(heard) && audioPositionBytes(heard, kAudioPositionBytes) < game->tickPlace(game->frameCounter))
            audioLevel(heard);
        keys.held = handsOff ? 0 : chaseStars(*game);
        gameProcess(game);
        ++ticks;
        if (ghost != nullptr && game->frameCounter < ghost->tickCount()) {
            ghost->angles[game->frameCounter] = TRideRecording::unitsOf(game->playerAngle - 40.0f);
            ghost->scores = {{0, game->score - 350}};
        }
        if (rival != nullptr && game->frameCounter < rival->recording.tickCount()) {
            rival->recording.angles[game->frameCounter] = TRideRecording::unitsOf(game->playerAngle + 40.0f);
            rival->recording.scores = {{0, game->score + 120}};
        }
    }

    static void beforeRender(void* parameter) {
        auto& s = *static_cast<TDemoShot*>(parameter);
        CGame& game = *s.game;
        if (s.heard == 0) {
            // The ride goes on from the chosen moment: its tick there, the snapshot due there, and
            // a decode channel as the music it hears, kept at the ride's place.
            s.heard = audioOpenFileStream(0, DEMO_SONG, 0, 0, kAudioDecodeOnly);
            game.frameCounter = kStartTick;
            const uint64_t place = game.tickPlace(kStartTick);
            const std::vector<uint64_t>& taken = game.trekDataPositions;
            uint32_t index = 0;
            while (index + 1 < taken.size() && taken[index + 1] - taken[0] <= place) ++index;
            game.dataIndex = index;
            rideHistory().lastPlayPosition = taken.empty() ? place : taken[index] - taken[0];
            game.musicChannel = s.heard;
            game.input = &s.keys;
        }
        if (s.ticks < kLeastTicks) {
            for (uint32_t i = 0; i < kTicksPerFrame; ++i) s.tick();
            return;
        }
        s.tick();
        // Not in a hit's wireframe, and the drop's walls in view.
        bool ready = s.ticks >= kLeastTicks + kSettlingTicks && game.hitTimer == -1 && wallRingsInView(game) >= 4;
        if (s.nearWalls) ready = ready && wallRingsInView(game, -14.0f) >= 3;
        if (s.shotTick != 0) ready = s.ticks >= s.shotTick;
        if (ready || s.ticks >= kMostTicks) s.shotAt = s.ticks;
    }

    static void afterRender(void* parameter) {
        auto& s = *static_cast<TDemoShot*>(parameter);
        if (s.shotAt == 0) return;
        EngineWindowParams window;
        s.game->engineCore->getWindowParams(&window);
        s.frame = readFrame(window.width, window.height);
        s.blockOwners = blockColoursByRing(*s.game);
        const std::set<Rgb> all = wallColours(*s.game, true);
        const std::set<Rgb> rings = wallColours(*s.game, false);
        std::set_difference(all.begin(), all.end(), rings.begin(), rings.end(),
                            std::inserter(s.previewColours, s.previewColours.begin()));
        s.taken = true;
        s.game->engineCore->quit();
    }
};

// Rides the demo song to its second drop in a real window, as the ride's constructor would, with
// the test's procedures around the game's.
void rideToTheDrop(std::unique_ptr<CGame>& game, TDemoShot& shot) {
    rideHistory() = TRideHistory{};
    RideFolder folder;
    // Built where no engine is found, the ride object returns at once; the test then does what
    // its constructor would, with its own procedures around the game's.
    game = std::make_unique<CGame>(0, false, DEMO_SONG);
    folder.installEngine(VOXLANE_LIBRARY);
    folder.installFile(DATA_PACK, "data.zip");
    ASSERT_NE(loadEngine(kEngineLibraryPath, &game->engineCore, 0) & 0xFF, 0u);
    EngineCore* core = game->engineCore;
    EngineWindowParams params;
    params.width = 800;
    params.height = 600;
    params.multisampling = 4;
    params.fullscreen = 0;
    ASSERT_TRUE(core->initialise(0, "Sonorail", &params, 0x21, 0x10));
    core->configureCore(0);
    shot.game = game.get();
    core->addProcedure(kEngineProcInit, gameInit, game.get());
    core->addProcedure(kEngineProcFree, gameFree, game.get());
    core->addProcedure(kEngineProcRender, TDemoShot::beforeRender, &shot);
    core->addProcedure(kEngineProcRender, gameRender, game.get());
    core->addProcedure(kEngineProcRender, TDemoShot::afterRender, &shot);
    ASSERT_TRUE(core->run());
    ASSERT_TRUE(shot.taken);
}

TEST(DemoRideFrame, TheSecondDropStandsInTheTunnelAsWallBlocks) {
    std::unique_ptr<CGame> game;
    TDemoShot shot;
    shot.nearWalls = true;  // the drop's walls coming up to the glider, not only far down the tube
    ASSERT_NO_FATAL_FAILURE(rideToTheDrop(game, shot));
    shot.frame.save("demo-ride.png");
    RecordProperty("ticks", static_cast<int>(shot.ticks));
    RecordProperty("score", game->score);

    // The analysis is the real one: the whole song, a snapshot every 66 ms.
    EXPECT_GT(game->trekData.size(), 1000u);
    EXPECT_GE(wallRingsInView(*game), 4) << "the song's drop gave the tunnel too few walls";

    // Pixels in the exact colours of the blocks the song gave, on several rings.
    const Frame& frame = shot.frame;
    std::map<int, int> pixelsByRing;
    std::set<Rgb> coloursShown;
    int wallPixels = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const Rgb p = frame.at(x, y);
            auto owner = shot.blockOwners.find(p);
            if (owner == shot.blockOwners.end() || shot.previewColours.count(p) != 0) continue;
            ++wallPixels;
            ++pixelsByRing[owner->second];
            coloursShown.insert(p);
        }
    const int area = frame.width * frame.height;
    RecordProperty("wall_pixels", wallPixels);
    RecordProperty("wall_colours", static_cast<int>(coloursShown.size()));
    EXPECT_GT(wallPixels, area / 500);
    EXPECT_GE(coloursShown.size(), 6u);
    const auto ringsShown = std::count_if(pixelsByRing.begin(), pixelsByRing.end(), [](auto& r) { return r.second >= 50; });
    RecordProperty("wall_rings_shown", static_cast<int>(ringsShown));
    EXPECT_GE(ringsShown, 3) << "blocks of only " << ringsShown << " rings are in view";
}

// The picture of a ride against a ghost (docs/ghost-ride.png): the ghost translucent beside the
// glider, the lead under the score in its colour. Kept as build/tests/artifacts/demo-ride-ghost.png.
TEST(DemoRideFrame, TheGhostRidesBesideTheGliderWithTheLeadUnderTheScore) {
    TDemoShot shot;
    shot.ghost = std::make_shared<TRideRecording>();
    shot.ghost->angles.assign(kStartTick + kMostTicks + 10, 0);
    rideOptions() = TRideOptions{};
    rideOptions().ghost = true;
    rideGhostFinder() = [ghost = shot.ghost](const std::string&, const TMusicIdentity&) { return ghost; };
    std::unique_ptr<CGame> game;
    rideToTheDrop(game, shot);
    rideGhostFinder() = TGhostFinder();
    rideOptions() = TRideOptions{};
    ASSERT_FALSE(HasFatalFailure());
    shot.frame.save("demo-ride-ghost.png");
    ASSERT_TRUE(ghostAngleDrawn(*game));
    // The lead "+350" under the score, in the colour of a lead.
    const Rgb ahead = bytesOf(leadColourOf(350, false));
    int leadPixels = 0;
    for (int y = 26; y < 60; ++y)
        for (int x = 300; x < 500; ++x) leadPixels += shot.frame.at(x, y) == ahead ? 1 : 0;
    EXPECT_GT(leadPixels, 20);
}

// The picture of a ride against the own ghost and a friend's (docs/ride-with-a-friends-ghost.png):
// the ghost pale cyan on the glider's left, the friend's pale amber on its right with the name
// under it, and the two leads under the score. Kept as build/tests/artifacts/demo-ride-friend.png.
TEST(DemoRideFrame, TheFriendsGhostRidesWithItsNameUnderItAndItsLeadUnderTheGhosts) {
    TDemoShot shot;
    shot.ghost = std::make_shared<TRideRecording>();
    shot.ghost->angles.assign(kStartTick + kMostTicks + 10, 0);
    shot.rival = std::make_shared<TRivalGhost>();
    shot.rival->name = "Jos\xc3\xa9";
    shot.rival->recording.angles.assign(kStartTick + kMostTicks + 10, 0);
    shot.handsOff = true;  // the glider at the bottom of the tube, a ghost either side of it
    rideOptions() = TRideOptions{};
    rideOptions().ghost = true;
    rideGhostFinder() = [ghost = shot.ghost](const std::string&, const TMusicIdentity&) { return ghost; };
    rideRivalFinder() = [rival = shot.rival](const std::string&, const TMusicIdentity&) { return rival; };
    std::unique_ptr<CGame> game;
    rideToTheDrop(game, shot);
    rideGhostFinder() = TGhostFinder();
    rideRivalFinder() = TRivalFinder();
    rideOptions() = TRideOptions{};
    ASSERT_FALSE(HasFatalFailure());
    shot.frame.save("demo-ride-friend.png");
    ASSERT_TRUE(ghostAngleDrawn(*game));
    ASSERT_TRUE(rivalAngleDrawn(*game));
    ASSERT_TRUE(game->rivalOnScreen.has_value());
    const Frame& frame = shot.frame;
    // The name: white glyph pixels on the few lines under the friend's glider, around its x.
    const int x0 = static_cast<int>(game->rivalOnScreen->x), y0 = static_cast<int>(game->rivalOnScreen->y);
    int namePixels = 0;
    for (int y = y0 + 35; y < y0 + 70; ++y)
        for (int x = x0 - 40; x < x0 + 40; ++x)
            namePixels += frame.inside(x, y) && frame.at(x, y) == Rgb{255, 255, 255} ? 1 : 0;
    EXPECT_GT(namePixels, 20) << "no name under the friend's glider";
    // The ghost's lead "+350" under the score in the colour of a lead, the friend's "José: -120"
    // under it in the colour of a player behind.
    const Rgb ahead = bytesOf(leadColourOf(1, false)), behind = bytesOf(leadColourOf(-1, false));
    int ghostLine = 0, friendLine = 0;
    uint32_t lineWidth = 0, lineHeight = 0;
    game->font->measureText("0", &lineWidth, &lineHeight);
    const int line = static_cast<int>(lineHeight);
    for (int x = 200; x < 600; ++x) {
        for (int y = 10 + line; y < 10 + 2 * line; ++y) ghostLine += frame.at(x, y) == ahead ? 1 : 0;
        for (int y = 10 + 2 * line; y < 10 + 3 * line; ++y) friendLine += frame.at(x, y) == behind ? 1 : 0;
    }
    EXPECT_GT(ghostLine, 20);
    EXPECT_GT(friendLine, ghostLine) << "no friend's lead under the ghost's";
}

// The same moment of the drop at each level, side by side (Relaxed, Standard, Intense), kept as
// build/tests/artifacts/ride-levels.png (docs/ride-levels.png is a copy). The player keeps his
// hands off, so the glider is where the ride starts it in all three; the moment is the one the
// Standard ride picks (walls in view, no hit). The rings are the same at every level, made from
// the same snapshots at the same ticks; only the threshold differs. So the blocks Relaxed drops
// are in the Standard frame and not in the Relaxed one, and the ones Intense adds are in its
// frame only.
TEST(DemoRideFrame, EachLevelShowsTheSameDropWithFewerOrMoreBlocks) {
    // What each ride leaves to look at; the ride itself goes before the next starts, as it takes
    // the engine with it.
    struct TLevelShot {
        float threshold = 0.0f;
        std::vector<TTrekRing> rings;
        std::vector<TTrekData> snapshots;
        std::vector<float> bands;
    };
    TDemoShot shots[kRideLevelCount];
    TLevelShot seen[kRideLevelCount];
    for (const int i : {1, 0, 2}) {  // Standard first: it picks the moment
        SCOPED_TRACE(rideLevelName(kRideLevels[i]));
        rideOptions() = TRideOptions{};
        rideOptions().level = kRideLevels[i];
        shots[i].handsOff = true;
        shots[i].nearWalls = true;
        shots[i].shotTick = i == 1 ? 0 : shots[1].shotAt;
        std::unique_ptr<CGame> game;
        rideToTheDrop(game, shots[i]);
        rideOptions() = TRideOptions{};
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(shots[i].shotAt, shots[1].shotAt);
        seen[i] = {game->blockThreshold, game->trekRings, game->trekData, {game->bands.get(), game->bands.get() + kBandCount}};
    }
    const TLevelShot& standard = seen[1];
    EXPECT_GT(seen[0].threshold, kBlockThreshold);
    EXPECT_EQ(standard.threshold, kBlockThreshold);
    EXPECT_LT(seen[2].threshold, kBlockThreshold);
    // The same song and the same tunnel at every level.
    for (const TLevelShot& other : {seen[0], seen[2]}) {
        ASSERT_EQ(other.snapshots.size(), standard.snapshots.size());
        EXPECT_TRUE(std::equal(other.snapshots.begin(), other.snapshots.end(), standard.snapshots.begin(),
                               [](const TTrekData& a, const TTrekData& b) {
                                   return a.level == b.level && std::equal(a.bandValues, a.bandValues + kBandCount, b.bandValues);
                               }));
        ASSERT_EQ(other.rings.size(), standard.rings.size());
        for (size_t r = 0; r < other.rings.size(); ++r) EXPECT_EQ(other.rings[r].dataRef, standard.rings[r].dataRef);
    }

    // The middle of the three frames side by side, where the walls stand: 480 x 360 of each.
    const int cropWidth = 480, cropHeight = 360;
    const int left = (shots[0].frame.width - cropWidth) / 2, top = (shots[0].frame.height - cropHeight) / 2;
    Frame all;
    all.width = cropWidth * kRideLevelCount;
    all.height = cropHeight;
    all.rgb.resize(static_cast<size_t>(all.width) * all.height * 3);
    for (int i = 0; i < kRideLevelCount; ++i)
        for (int y = 0; y < cropHeight; ++y)
            std::copy_n(shots[i].frame.rgb.begin() + (static_cast<std::ptrdiff_t>(y + top) * shots[i].frame.width + left) * 3,
                        cropWidth * 3, all.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * all.width + i * cropWidth) * 3);
    all.save("ride-levels.png");

    // Colours of the blocks in front of the glider whose band values lie in (low, high], less any
    // colour a block outside that range or the preview ring also has.
    const auto coloursBetween = [&](float low, float high) {
        std::set<Rgb> inside, outside;
        for (const TTrekRing& ring : standard.rings) {
            if (ring.dataRef < 0 || static_cast<size_t>(ring.dataRef) >= standard.snapshots.size() || ring.z > -0.1f)
                continue;
            const float* walls = standard.snapshots[static_cast<size_t>(ring.dataRef)].bandValues;
            for (int j = 0; j < (ring.coarse ? 20 : 40); ++j) {
                const float v = walls[j + 2];
                (v > low && v <= high ? inside : outside).insert(bytesOf(CGame::blockColour(v)));
            }
        }
        for (const TLevelShot& level : seen)
            for (int j = 0; j < 40; ++j) outside.insert(bytesOf(CGame::blockColour(level.bands[j + 2])));
        std::set<Rgb> only;
        std::set_difference(inside.begin(), inside.end(), outside.begin(), outside.end(), std::inserter(only, only.end()));
        return only;
    };
    const auto pixelsIn = [](const Frame& frame, const std::set<Rgb>& colours) {
        return frame.count([&](const Rgb& p) { return colours.count(p) != 0; });
    };
    const std::set<Rgb> dropped = coloursBetween(kBlockThreshold, seen[0].threshold);
    const std::set<Rgb> added = coloursBetween(seen[2].threshold, kBlockThreshold);
    ASSERT_FALSE(dropped.empty());
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(pixelsIn(shots[0].frame, dropped), 0) << "Relaxed draws blocks under its threshold";
    EXPECT_GT(pixelsIn(shots[1].frame, dropped), 0);
    EXPECT_GT(pixelsIn(shots[2].frame, dropped), 0);
    EXPECT_EQ(pixelsIn(shots[0].frame, added), 0);
    EXPECT_EQ(pixelsIn(shots[1].frame, added), 0) << "Standard draws blocks under 0.0075";
    EXPECT_GT(pixelsIn(shots[2].frame, added), 0) << "Intense does not draw the blocks it adds";
}

}  // namespace
