// Whether one song is one ride: the same steering gives the same score, stars, walls, longest
// combo and recording tick for tick, on an idle machine, beside busy processes and with the ride
// held back again and again. Each ride runs in a process of its own, as the program would, with
// the real engine (a real window, OpenGL from Mesa under Xvfb) and the real audio library (SDL's
// dummy driver): the game's own procedures, with only the steering keys answered by the bench.
//
// Songs: the demo song from its second build and two corpus songs, each cut to `seconds` with the
// ffmpeg program. Steering: hands off, and a script keyed to the song's ticks (the keys held at
// tick n are a function of n alone). Conditions: idle; two busy loops beside the ride; the ride
// stopped `holds` times for 1.0 to 2.8 s (seeded), as an overloaded machine or a busy host does.
//
//   bench_same_ride [--seconds S] [--rides N] [--holds H]
//     S  the length each song is cut to, 30 unless given
//     N  rides of each song, steering and condition, 5 unless given
//     H  times a held-back ride is stopped, 6 unless given (spread over the song)
//
// Run it on a screen of its own (scripts/run-benchmarks.sh gives it a virtual one).
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench/BenchSummary.h"
#include "bench/BusyMachine.h"
#include "game/EngineLoader.h"
#include "game/Game.h"
#include "game/GameProcedures.h"
#include "game/RideHistory.h"
#include "tests/audio/RealFileCorpus.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kLeft = 203;
constexpr uint32_t kRight = 205;

// What one ride came to. The recording's digest covers every tick's angle and every score change.
struct TRideOutcome {
    bool ran = false;
    int32_t score = 0;
    uint32_t stars = 0, walls = 0, longestCombo = 0, ticks = 0;
    uint64_t recordingDigest = 0;
    double load = 0;  // the load average as the ride ended
    auto key() const { return std::tie(score, stars, walls, longestCombo, ticks, recordingDigest); }
};

uint64_t digestOf(const TRideRecording& recording) {
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    for (uint16_t angle : recording.angles) mix(angle);
    for (const auto& change : recording.scores) mix((uint64_t{change.tick} << 32) ^ static_cast<uint32_t>(change.score));
    return hash;
}

// The player's hands: the steering keys by the song's tick (or none), every other key as the
// engine has it, so the pause, a tap the engine makes when the player is away and Space all work.
class CScriptedHands final : public EngineInput {
public:
    CScriptedHands(EngineInput* engine, const CGame& game, bool steers) : engine(engine), game(game), steers(steers) {}
    uint32_t subsystemKind() const override { return kEngineSubsystemInput; }
    bool configure(uint32_t flags) override { return engine->configure(flags); }
    bool isKeyPressed(uint32_t code, bool* pressed) override {
        if (code != kLeft && code != kRight) return engine->isKeyPressed(code, pressed);
        *pressed = steers && held(game.frameCounter) == code;
        return true;
    }

private:
    // Sweeps left and right in spans of the song's ticks, now and then holding still.
    static uint32_t held(uint32_t tick) {
        const uint32_t phase = (tick * 7 + tick / 45) % 97;
        return phase < 30 ? kLeft : phase < 70 ? kRight : 0;
    }
    EngineInput* engine;
    const CGame& game;
    bool steers;
};

struct TRideRun {
    CGame* game = nullptr;
    bool steers = false;
    std::unique_ptr<CScriptedHands> hands;
    static void takeTheKeys(void* parameter) {
        auto& run = *static_cast<TRideRun*>(parameter);
        if (run.hands || run.game->input == nullptr) return;
        run.hands = std::make_unique<CScriptedHands>(run.game->input, *run.game, run.steers);
        run.game->input = run.hands.get();
    }
};

// In the ride's own process: the ride object's constructor, with the bench's hands put on the
// keys after init.
TRideOutcome ride(const fs::path& song, bool steers, const fs::path& empty, const fs::path& folder) {
    TRideOutcome outcome;
    rideOptions() = TRideOptions{};
    rideHistory() = TRideHistory{};
    // Built where no engine is found, the ride object returns at once; the bench then does what
    // its constructor would.
    fs::current_path(empty);
    auto game = std::make_unique<CGame>(2, false, song.c_str());
    fs::current_path(folder);
    if ((loadEngine(kEngineLibraryPath, &game->engineCore, 0) & 0xFF) == 0) return outcome;
    EngineCore* core = game->engineCore;
    EngineWindowParams params;
    params.width = 1024;
    params.height = 768;
    params.multisampling = 4;
    if (!core->initialise(0, "Sonorail", &params, 0x21, 0x10)) return outcome;
    core->configureCore(0);
    TRideRun run;
    run.game = game.get();
    run.steers = steers;
    core->addProcedure(kEngineProcInit, gameInit, game.get());
    core->addProcedure(kEngineProcFree, gameFree, game.get());
    core->addProcedure(kEngineProcProcess, TRideRun::takeTheKeys, &run);
    core->addProcedure(kEngineProcProcess, gameProcess, game.get());
    core->addProcedure(kEngineProcRender, gameRender, game.get());
    if (!core->run()) return outcome;
    outcome.ran = game->musicChannel != 0;
    outcome.score = game->score;
    outcome.stars = game->stats.starsCaught;
    outcome.walls = game->stats.wallsHit;
    outcome.longestCombo = game->stats.longestCombo;
    outcome.ticks = game->frameCounter;
    outcome.recordingDigest = digestOf(game->recording);
    outcome.load = loadAverage();
    return outcome;
}

// Stops the ride's process `count` times for 1.0 to 2.8 s, spread over the song after its
// analysis.
pid_t startHolds(pid_t ride, int count, double songSeconds, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> length(1.0, 2.8);
    std::vector<std::pair<double, double>> plan;
    const double first = 4.0;
    const double every = count > 1 ? std::max(1.0, (songSeconds - first - 3.0) / count) : 0.0;
    for (int i = 0; i < count; ++i) plan.emplace_back(i == 0 ? first : every, length(random));
    return holdBack(ride, plan);
}

enum class ECondition { idle, busy, heldBack };
const char* nameOf(ECondition condition) {
    return condition == ECondition::idle ? "idle" : condition == ECondition::busy ? "two busy loops" : "held back";
}

TRideOutcome rideApart(const fs::path& song, bool steers, ECondition condition, int holds, double seconds,
                       uint32_t seed, const fs::path& empty, const fs::path& folder) {
    int ends[2];
    TRideOutcome outcome;
    if (pipe(ends) != 0) return outcome;
    std::fflush(stdout);
    const std::vector<pid_t> busy = condition == ECondition::busy ? startBusy(2) : std::vector<pid_t>{};
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const TRideOutcome found = ride(song, steers, empty, folder);
        const ssize_t written = write(ends[1], &found, sizeof found);
        _exit(written == static_cast<ssize_t>(sizeof found) ? 0 : 1);
    }
    close(ends[1]);
    const pid_t holder = condition == ECondition::heldBack && child > 0 ? startHolds(child, holds, seconds, seed) : 0;
    if (read(ends[0], &outcome, sizeof outcome) != static_cast<ssize_t>(sizeof outcome)) outcome = TRideOutcome{};
    close(ends[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    if (holder > 0) stopBusy({holder});
    stopBusy(busy);
    return outcome;
}

// The song's length as the ffprobe program reads it; 0 when it can't.
double secondsOf(const fs::path& song) {
    const std::string command = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + song.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0.0;
    double seconds = 0.0;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = 0.0;
    pclose(pipe);
    return seconds;
}

// The song cut to `seconds` from `from` with the ffmpeg program, as FLAC; empty on failure.
fs::path cutSong(const fs::path& source, double from, double seconds, const fs::path& into) {
    const fs::path cut = into / (source.stem().string() + ".flac");
    const std::string command = "ffmpeg -nostdin -loglevel error -y -ss " + std::to_string(from) + " -t " +
                                std::to_string(seconds) + " -i '" + source.string() + "' -c:a flac '" + cut.string() + "'";
    return std::system(command.c_str()) == 0 && fs::exists(cut) ? cut : fs::path();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    double seconds = 30;
    int rides = 5;
    int holds = 6;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(5.0, std::atof(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rides") == 0) rides = std::max(2, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--holds") == 0) holds = std::max(0, std::atoi(argv[i + 1]));
    }
    const fs::path folder = SONORAIL_RUNTIME_DIR;
    const fs::path work = fs::temp_directory_path() / ("sonorail-same-ride-" + std::to_string(getpid()));
    const fs::path empty = work / "empty";
    fs::create_directories(empty);
    std::vector<std::pair<fs::path, double>> sources = {{DEMO_SONG, 44.0}};
    const std::vector<std::string> streams = corpusStreams();
    // Two of the game tunes that run long enough to be cut from 20 s on.
    for (const std::string& stream : streams)
        if (stream.find("btanks") != std::string::npos && sources.size() < 3 && secondsOf(stream) >= 20.0 + seconds + 1.0)
            sources.emplace_back(stream, 20.0);
    std::vector<fs::path> songs;
    for (const auto& [source, from] : sources) {
        const fs::path cut = cutSong(source, from, seconds, work);
        if (cut.empty()) {
            std::fprintf(stderr, "bench_same_ride: could not cut %s\n", source.c_str());
            return 1;
        }
        songs.push_back(cut);
    }

    std::printf("Each song cut to %.0f s, ridden %d times for each steering and condition; held back: %d stops of 1.0 "
                "to 2.8 s a ride\n",
                seconds, rides, holds);
    std::printf("%-28s %-10s %-15s %8s %6s %6s %6s %6s %5s  %s\n", "song", "steering", "condition", "rides", "score",
                "stars", "walls", "combo", "load", "different rides");
    int groups = 0, sameGroups = 0;
    double idleLoad = 0, busyLoad = 0;
    int idleRides = 0, busyRides = 0;
    uint32_t seed = 20261214;
    for (const fs::path& song : songs)
        for (bool steers : {false, true}) {
            std::set<std::tuple<int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t>> all;
            for (ECondition condition : {ECondition::idle, ECondition::busy, ECondition::heldBack}) {
                std::set<std::tuple<int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t>> seen;
                TRideOutcome last;
                double load = 0;
                int ran = 0;
                for (int r = 0; r < rides; ++r) {
                    const TRideOutcome outcome = rideApart(song, steers, condition, holds, seconds, seed++, empty, folder);
                    if (!outcome.ran) continue;
                    ++ran;
                    load += outcome.load;
                    seen.insert(outcome.key());
                    all.insert(outcome.key());
                    last = outcome;
                }
                load /= std::max(ran, 1);
                if (condition == ECondition::idle) idleLoad += load, ++idleRides;
                if (condition == ECondition::busy) busyLoad += load, ++busyRides;
                std::printf("%-28s %-10s %-15s %5d/%d %6d %6u %6u %6u %5.1f  %zu\n", song.stem().c_str(),
                            steers ? "scripted" : "hands off", nameOf(condition), ran, rides, last.score, last.stars,
                            last.walls, last.longestCombo, load, seen.size());
                std::fflush(stdout);
                ++groups;
                if (ran == rides && seen.size() == 1 && last.ticks > 0) ++sameGroups;
            }
            std::printf("%-28s %-10s %-15s %8s %6s %6s %6s %6s %5s  %zu\n", "", "", "all conditions", "", "", "", "",
                        "", "", all.size());
        }
    fs::remove_all(work);
    benchSummary("same ride: songs x steerings x conditions with every ride identical", sameGroups == groups,
                 "all", "%d of %d (load %.1f idle, %.1f busy)", sameGroups, groups, idleLoad / std::max(idleRides, 1),
                 busyLoad / std::max(busyRides, 1));
    return 0;
}
