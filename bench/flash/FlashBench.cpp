// bench_flashes: rides drawn by the real engine (a window under Xvfb, Mesa) with the real data
// pack and the real audio library, every frame read back and run through the flash and pattern
// checker (FlashChecker.h says exactly what it counts). Reports each ride's worst one-second
// window: general flashes, red flashes and the share of the window under a stripe pattern.
//
// Rides: the demo song (picked up at two places) and three songs of the real-file corpus, each hands off and with a player
// who steers into every wall he can reach, each with the default drawing and with "Calm visuals".
// The frames come at 60 a second of ride time, and the game's process procedure runs whenever
// that clock passes the next 33 ms tick, driven from a render procedure of the bench's own, so
// nothing depends on the machine's speed. As in the demo song's ride tests, the music the ride
// follows is a decode channel read one snapshot spacing a tick (a level and a spectrum fetch):
// the ride's own rules at twice the song's pace.
//
// Each ride runs in a process of its own (a second ride in one process would start from what the
// first left behind).
//
//   bench_flashes [seconds]   seconds of ride checked in each ride (20 unless given)
#include <GL/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "bench/flash/FlashChecker.h"
#include "game/EngineLoader.h"
#include "game/Game.h"
#include "game/GameProcedures.h"
#include "game/MusicAnalysis.h"
#include "game/RideHistory.h"
#include "game/RideOptions.h"
#include "game/RingGeometry.h"
#include "tests/game/HeldKeys.h"

namespace fs = std::filesystem;

namespace {

// Small enough for the whole bench to take a few minutes on two cores; the shares of the window
// that the checker measures do not depend on its size.
constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 360;
constexpr int kFramesPerSecond = 60;
constexpr double kTickSeconds = 0.033;
constexpr double kDefaultSeconds = 20.0;

struct TSong {
    const char* name;
    std::string path;
    double startSeconds;  // where the ride picks the song up
};

std::vector<TSong> songs() {
    return {
        {"demo song from 0:30", DEMO_SONG, 30.0},  // the first drop, the break, the second build and drop
        {"demo song from 0:50", DEMO_SONG, 50.0},  // the tunnel seeded straight just as the second drop comes
        {"frozen-mainzik-1p.ogg", "/usr/share/games/frozen-bubble/snd/frozen-mainzik-1p.ogg", 20.0},
        {"gameboy.ogg", "/usr/share/games/btanks/data/tunes/gameboy.ogg", 20.0},
        {"satisfy.xm", "/usr/share/games/njam/data/satisfy.xm", 20.0},
    };
}

// What a ride's process sends back.
struct TRideResult {
    TFlashWorst worst;
    int frames = 0;
    int hits = 0;
    int hitsInWorstSecond = 0;  // hits that began in the second of the most general flashes
    bool ran = false;
};

// Steers for the nearest wall block still ahead, the shortest way round.
uint32_t seekWalls(const CGame& game) {
    const TTrekRing* target = nullptr;
    for (const TTrekRing& ring : game.trekRings)
        if (ring.z < -3.0f && game.wallsOf(ring) != nullptr && (target == nullptr || ring.z > target->z)) {
            const float* walls = game.wallsOf(ring);
            bool any = false;
            for (int j = 0; j < (ring.coarse ? 20 : 40); ++j) any = any || walls[j + 2] > kBlockThreshold;
            if (any) target = &ring;
        }
    if (target == nullptr) return 0;
    const float* walls = game.wallsOf(*target);
    float best = 1000.0f;
    for (int j = 0; j < (target->coarse ? 20 : 40); ++j) {
        if (!(walls[j + 2] > kBlockThreshold)) continue;
        float turn = (static_cast<float>(j) + target->phase) * (target->coarse ? 18.0f : 9.0f) - game.playerAngle;
        turn = std::fmod(turn, 360.0f);
        if (turn > 180.0f) turn -= 360.0f;
        if (turn < -180.0f) turn += 360.0f;
        if (std::fabs(turn) < std::fabs(best)) best = turn;
    }
    if (best > 3.0f && best < 1000.0f) return game.options.controls.keys[kActionRight];
    if (best < -3.0f) return game.options.controls.keys[kActionLeft];
    return 0;
}

struct TRide {
    CGame* game = nullptr;
    TSong song;
    bool steers = false;
    int framesWanted = 0;
    CHeldKeys keys;
    AudioHandle heard = 0;
    int frame = 0;
    int ticks = 0;
    std::vector<int> hitFrames;
    std::unique_ptr<CFlashChecker> checker;
    std::vector<uint8_t> pixels;

    void tick() {
        audioLevel(heard);
        keys.held = steers ? seekWalls(*game) : 0;
        const int32_t before = game->hitTimer;
        gameProcess(game);
        if (before < 0 && game->hitTimer >= 0) hitFrames.push_back(frame);
        ++ticks;
    }

    void start() {
        CGame& g = *game;
        heard = openMusic(song.path, kAudioDecodeOnly, kAudioDecodeOnly);
        const uint64_t start = audioSecondsToBytes(heard, song.startSeconds);
        while (audioIsActive(heard) && audioPositionBytes(heard, kAudioPositionBytes) < start) audioLevel(heard);
        const uint64_t at = audioPositionBytes(heard, kAudioPositionBytes);
        g.musicChannel = heard;
        // The snapshot the analysis took there, as if the ride had played up to it.
        uint32_t index = 0;
        while (index + 1 < g.trekDataPositions.size() && g.trekDataPositions[index + 1] - g.trekDataPositions[0] <= at) ++index;
        g.dataIndex = index;
        // The ride's ticks read the song at their own places: started at this one, with a
        // reader of their own for the live spectrum.
        g.bytesPerSecond = audioSecondsToBytes(heard, 1.0);
        if (g.bytesPerSecond != 0) g.frameCounter = static_cast<uint32_t>(at * 1000 / (33 * g.bytesPerSecond));
        g.spectrumChannel = openMusic(song.path, kAudioDecodeOnly, kAudioDecodeOnly);
        rideHistory().lastPlayPosition = g.trekDataPositions.empty() ? at : g.trekDataPositions[index] - g.trekDataPositions[0];
        g.input = &keys;
        checker = std::make_unique<CFlashChecker>(static_cast<int>(kWidth), static_cast<int>(kHeight), kFramesPerSecond);
    }

    static void beforeRender(void* parameter) {
        auto& r = *static_cast<TRide*>(parameter);
        if (r.heard == 0) r.start();
        const double now = static_cast<double>(r.frame) / kFramesPerSecond;
        while (r.ticks * kTickSeconds <= now) r.tick();
    }

    static void afterRender(void* parameter) {
        auto& r = *static_cast<TRide*>(parameter);
        EngineWindowParams window;
        r.game->engineCore->getWindowParams(&window);
        if (window.width != kWidth || window.height != kHeight) {
            std::fprintf(stderr, "the window is %ux%u, not %ux%u\n", window.width, window.height, kWidth, kHeight);
            r.game->engineCore->quit();
            return;
        }
        r.pixels.resize(static_cast<size_t>(kWidth) * kHeight * 3);
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Rows bottom-up: the checker does not care which way up the frame is.
        glReadPixels(0, 0, static_cast<GLsizei>(kWidth), static_cast<GLsizei>(kHeight), GL_RGB, GL_UNSIGNED_BYTE,
                     r.pixels.data());
        r.checker->addFrame(r.pixels.data());
        if (++r.frame >= r.framesWanted || !audioIsActive(r.heard)) r.game->engineCore->quit();
    }
};

// In the ride's own process: rides and checks, and returns what it found.
TRideResult ride(const TSong& song, bool steers, bool calm, double seconds, const fs::path& empty, const fs::path& folder) {
    TRideResult result;
    rideOptions() = TRideOptions{};
    rideOptions().calmVisuals = calm;
    rideHistory() = TRideHistory{};
    // Built where no engine is found, the ride object returns at once; the bench then does what
    // its constructor would, with its own procedures around the game's.
    fs::current_path(empty);
    auto game = std::make_unique<CGame>(0, false, song.path.c_str());
    fs::current_path(folder);
    if ((loadEngine(kEngineLibraryPath, &game->engineCore, 0) & 0xFF) == 0) return result;
    EngineCore* core = game->engineCore;
    EngineWindowParams params;
    params.width = kWidth;
    params.height = kHeight;
    params.multisampling = 4;
    params.fullscreen = 0;
    if (!core->initialise(0, "Sonorail", &params, 0x21, 0x10)) return result;
    core->configureCore(0);
    TRide r;
    r.game = game.get();
    r.song = song;
    r.steers = steers;
    r.framesWanted = static_cast<int>(seconds * kFramesPerSecond);
    core->addProcedure(kEngineProcInit, gameInit, game.get());
    core->addProcedure(kEngineProcFree, gameFree, game.get());
    core->addProcedure(kEngineProcRender, TRide::beforeRender, &r);
    core->addProcedure(kEngineProcRender, gameRender, game.get());
    core->addProcedure(kEngineProcRender, TRide::afterRender, &r);
    if (!core->run() || !r.checker) return result;
    result.ran = true;
    result.worst = r.checker->worst();
    result.frames = r.checker->frames();
    result.hits = static_cast<int>(r.hitFrames.size());
    for (int f : r.hitFrames)
        result.hitsInWorstSecond +=
            f >= result.worst.generalAtFrame && f < result.worst.generalAtFrame + kFramesPerSecond ? 1 : 0;
    return result;
}

// A ride started in a child process; its result comes back through a pipe.
struct TRideApart {
    pid_t child = -1;
    int from = -1;
};

TRideApart startApart(const TSong& song, bool steers, bool calm, double seconds, const fs::path& empty,
                      const fs::path& folder) {
    int ends[2];
    TRideApart apart;
    if (pipe(ends) != 0) return apart;
    std::fflush(stdout);
    apart.child = fork();
    if (apart.child == 0) {
        close(ends[0]);
        const TRideResult found = ride(song, steers, calm, seconds, empty, folder);
        const ssize_t written = write(ends[1], &found, sizeof found);
        _exit(written == static_cast<ssize_t>(sizeof found) ? 0 : 1);
    }
    close(ends[1]);
    apart.from = ends[0];
    return apart;
}

TRideResult finish(const TRideApart& apart) {
    TRideResult result;
    if (apart.child > 0) {
        if (read(apart.from, &result, sizeof result) != static_cast<ssize_t>(sizeof result)) result = TRideResult{};
        waitpid(apart.child, nullptr, 0);
    }
    if (apart.from >= 0) close(apart.from);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : kDefaultSeconds;
    if (!(seconds > 0.0)) {
        std::fprintf(stderr, "usage: bench_flashes [seconds]\n");
        return 2;
    }
    // The program folder the ride needs: the engine and the data pack, and an empty one where
    // the ride object is made without starting a ride.
    char pattern[] = "/tmp/sonorail-flashes-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path root = pattern;
    const fs::path empty = root / "empty";
    const fs::path folder = root / "ride";
    fs::create_directories(empty);
    fs::create_directories(folder / "engine");
    fs::copy_file(VOXLANE_LIBRARY, folder / "engine" / "libVoxlane.so");
    fs::copy_file(DATA_PACK, folder / "data.zip");

    std::printf("Worst one-second window of each ride: %.0f s of ride at %d frames a second, %ux%u,\n", seconds,
                kFramesPerSecond, kWidth, kHeight);
    std::printf("flashes as WCAG 2.x counts them (a quarter of the window), red flashes, stripe pattern share.\n\n");
    std::printf("%-24s %-9s %-8s %7s %8s %6s %8s %8s %5s %13s\n", "song", "player", "drawing", "frames", "flashes",
                "red", "stripes", "at (s)", "hits", "hits in worst");
    int worstDefault = 0, worstCalm = 0, worstRedDefault = 0, worstRedCalm = 0;
    double stripesDefault = 0.0, stripesCalm = 0.0;
    bool allRan = true;
    int skipped = 0;
    for (const TSong& song : songs()) {
        if (!fs::exists(song.path)) {
            std::printf("%-24s not installed (scripts/install-deps.sh installs the corpus)\n", song.name);
            ++skipped;
            continue;
        }
        for (bool steers : {false, true}) {
            // The engine holds its frames to its own pace, so a ride takes its ride time whatever the
            // machine; the default and the calm ride run side by side.
            const TRideApart rides[2] = {startApart(song, steers, false, seconds, empty, folder),
                                         startApart(song, steers, true, seconds, empty, folder)};
            for (bool calm : {false, true}) {
                const TRideResult r = finish(rides[calm ? 1 : 0]);
                if (!r.ran) {
                    std::printf("%-24s %-9s %-8s did not run\n", song.name, steers ? "walls" : "hands off",
                                calm ? "calm" : "default");
                    allRan = false;
                    continue;
                }
                std::printf("%-24s %-9s %-8s %7d %8d %6d %7.1f%% %8.1f %5d %13d\n", song.name,
                            steers ? "walls" : "hands off", calm ? "calm" : "default", r.frames, r.worst.generalFlashes,
                            r.worst.redFlashes, 100.0 * r.worst.stripeShare,
                            static_cast<double>(r.worst.generalAtFrame) / kFramesPerSecond, r.hits, r.hitsInWorstSecond);
                std::fflush(stdout);
                int& general = calm ? worstCalm : worstDefault;
                int& red = calm ? worstRedCalm : worstRedDefault;
                double& stripes = calm ? stripesCalm : stripesDefault;
                general = std::max(general, r.worst.generalFlashes);
                red = std::max(red, r.worst.redFlashes);
                stripes = std::max(stripes, r.worst.stripeShare);
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);

    const bool met = allRan && skipped == 0 && worstCalm <= 3 && worstRedCalm <= 3;
    std::printf("\nworst second of all rides: default %d flashes, %d red, stripes %.1f %%; calm %d flashes, %d red, "
                "stripes %.1f %%: %s\n",
                worstDefault, worstRedDefault, 100.0 * stripesDefault, worstCalm, worstRedCalm, 100.0 * stripesCalm,
                met ? "PASS" : "FAIL");
    benchSummary("flashes", met, "calm: no second above 3 flashes (general or red)",
                 "default %d / %d red, calm %d / %d red", worstDefault, worstRedDefault, worstCalm, worstRedCalm);
    return met ? 0 : 1;
}
