// The soak: a whole 10-minute song ridden with the real engine, the real audio library (SDL's
// dummy driver) and random keys typed from outside with xdotool: steering all the time, a pause
// now and then. It reports resident memory at 1, 5 and 10 minutes, the frame times, how far
// dataIndex drifts from what is heard, and the engine log's error lines.
//
// The song is ridden twice, each ride in a process of its own (a second ride in one process
// would start from what the first left behind): once as it comes, and once under load, where
// process ticks are held back as on a busy machine: 5 % of them by 40 to 150 ms, and one by
// 500 ms a minute, from a seeded generator so that every run is held back alike.
//
// The game loads the soak's engine (MeasuringEngine.cpp), which runs the real one and times
// every tick and frame; it calls soakProcedureDone below after each, and soakTickDelay before
// each tick. Run it on a screen of its own (scripts/run-benchmarks.sh gives it a virtual one):
// it types into the focused window.
//
//   bench_soak [seconds]   a shorter song for a quick look; the readings come at a tenth, half
//                          and the whole of it instead of at 1, 5 and 10 minutes
//   bench_soak 3600 --once the hour's soak: one ride as it comes (none under load), so an hour
//                          takes an hour; it judges the resident memory's growth after the
//                          first 5 minutes (half the song if shorter), frame p99 and drift
#include <malloc.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSong.h"
#include "audio/AudioDiagnostics.h"
#include "bench/BenchSummary.h"
#include "game/Game.h"
#include "platform/ProgramFolder.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

int songSeconds = 600;
// From when the resident size is expected to stay put: 5 minutes in, or half a shorter song.
double settledSeconds() { return std::min(300.0, 0.5 * songSeconds); }
constexpr double kSampleRate = 44100.0;
using Clock = std::chrono::steady_clock;

// What the program has allocated and not freed, through malloc (new included): the game's,
// the engine's and the libraries' own; what the GL driver maps for itself is not in it.
double heapMb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// What malloc holds from the system, in use or not.
double heapHeldMb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.arena + info.hblkhd) / (1024.0 * 1024.0);
}

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// What the ticks and frames tell, gathered on the engine's thread.
struct TSoak {
    std::mutex lock;
    double firstTick = -1, lastTick = 0, previousFrame = -1;
    std::vector<float> frameMs, tickMs;
    double rssAt[3] = {-1, -1, -1};  // 1, 5 and 10 minutes into the ride
    double heapAt[3] = {0, 0, 0}, heapHeldAt[3] = {0, 0, 0};
    double driftAt[3] = {0, 0, 0};
    double worstDrift = 0, lastDrift = 0, rssEnd = 0, heapEnd = 0;
    double rssSettled = -1;  // at settledSeconds() into the ride
    size_t snapshots = 0;
    uint32_t framesSimulated = 0;  // the ride's frameCounter after the previous tick
    std::atomic<bool> riding{false};
} soak;

// When the three readings are taken, as shares of the song: 1, 5 and 10 minutes of ten.
constexpr double kSampleShares[3] = {0.1, 0.5, 1.0};

double seconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// The hold-ups of the run under load. Only the engine's thread asks for them.
struct TLoad {
    bool on = false;
    std::mt19937 random{15};
    double rideStart = -1;
    size_t lateTicks = 0;
    int stalls = 0;
} load;

constexpr double kLateShare = 0.05;
constexpr double kLateLeast = 0.040, kLateMost = 0.150;
constexpr double kStall = 0.5;
// Half a minute into each minute of the ride, so a stall never lands on a reading.
constexpr double kFirstStall = 30.0, kStallEvery = 60.0;

}  // namespace

extern "C" __attribute__((visibility("default"))) double soakTickDelay() {
    if (!load.on) return 0;
    const double now = seconds(Clock::now());
    if (load.rideStart < 0) load.rideStart = now;
    // Both draws are made every tick, so which ticks come late never depends on the stalls.
    const bool late = std::uniform_real_distribution<double>(0.0, 1.0)(load.random) < kLateShare;
    const double by = std::uniform_real_distribution<double>(kLateLeast, kLateMost)(load.random);
    if (now - load.rideStart >= kFirstStall + kStallEvery * load.stalls) {
        ++load.stalls;
        return kStall;
    }
    if (!late) return 0;
    ++load.lateTicks;
    return by;
}

extern "C" __attribute__((visibility("default"))) void soakProcedureDone(uint32_t kind, void* parameter,
                                                                         double start, double spent) {
    std::lock_guard<std::mutex> hold(soak.lock);
    if (kind == kEngineProcRender) {
        if (soak.previousFrame >= 0 && soak.firstTick >= 0)
            soak.frameMs.push_back(static_cast<float>(1000.0 * (start - soak.previousFrame)));
        soak.previousFrame = start;
        return;
    }
    const CGame& game = *static_cast<const CGame*>(parameter);
    if (soak.firstTick < 0) {
        soak.firstTick = start;
        soak.snapshots = game.trekData.size();
        soak.riding = true;
    }
    soak.lastTick = start;
    soak.tickMs.push_back(static_cast<float>(1000.0 * spent));
    // Where dataIndex stands against what has been heard, at the snapshots' mean spacing. Only
    // ticks that followed the playback count: on the pause screen, and in the tick that leaves
    // it, the ride by design moves nothing, while what the device still held plays out.
    const bool followed = game.frameCounter != soak.framesSimulated;
    soak.framesSimulated = game.frameCounter;
    if (followed && game.musicChannel != 0 && !game.trekData.empty()) {
        const double spacing = static_cast<double>(songSeconds) / static_cast<double>(game.trekData.size());
        const double heard = static_cast<double>(audioHeardFrames(game.musicChannel)) / kSampleRate;
        soak.lastDrift = static_cast<double>(game.dataIndex) * spacing - heard;
        if (std::fabs(soak.lastDrift) > std::fabs(soak.worstDrift)) soak.worstDrift = soak.lastDrift;
    }
    const double share = (start - soak.firstTick) / songSeconds;
    for (int i = 0; i < 3; ++i)
        if (soak.rssAt[i] < 0 && share >= kSampleShares[i]) {
            soak.rssAt[i] = residentMb();
            soak.heapAt[i] = heapMb();
            soak.heapHeldAt[i] = heapHeldMb();
            soak.driftAt[i] = soak.lastDrift;
        }
    soak.rssEnd = residentMb();
    soak.heapEnd = heapMb();
    if (soak.rssSettled < 0 && start - soak.firstTick >= settledSeconds()) soak.rssSettled = soak.rssEnd;
}

namespace {

void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "xdotool", nullptr, nullptr, argv.data(), environ) == 0) waitpid(child, nullptr, 0);
}

// The player's hands: once the ride runs, its window gets the keyboard; then Left and Right
// held for random spells, and every two minutes or so a pause of three seconds.
void play(const std::atomic<bool>& over) {
    std::mt19937 random(2024);
    while (!soak.riding && !over) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The ride's window is this process's one visible window.
    std::string window;
    if (FILE* found = popen(("xdotool search --onlyvisible --pid " + std::to_string(getpid())).c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, found) != nullptr) window = std::to_string(std::strtoul(line, nullptr, 10));
        pclose(found);
    }
    if (!window.empty()) xdotool({"windowfocus", "--sync", window});
    auto nextPause = Clock::now() + std::chrono::seconds(100);
    while (!over) {
        if (Clock::now() >= nextPause) {
            xdotool({"key", "Escape"});
            std::this_thread::sleep_for(std::chrono::seconds(3));
            xdotool({"key", "space"});
            nextPause = Clock::now() + std::chrono::seconds(100 + random() % 60);
            continue;
        }
        const char* key = random() % 2 ? "Left" : "Right";
        xdotool({"keydown", key});
        std::this_thread::sleep_for(std::chrono::milliseconds(80 + random() % 400));
        xdotool({"keyup", key});
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 500));
    }
}

double percentile(std::vector<float> values, double p) {
    if (values.empty()) return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

std::vector<std::string> errorLines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" error ") != std::string::npos) found.push_back(line);
    return found;
}

// What one ride measured, handed from the ride's process to the one that prints the table.
struct TRideFigures {
    bool ran = false;
    double heapAt[3] = {}, rssAt[3] = {};
    double snapshotsMb = 0, heapGrowth = 0, settledGrowth = 0;
    double growthAfterSettled = 0;  // resident size, from settledSeconds() to the last tick
    double p50 = 0, p99 = 0;
    double driftAt[3] = {}, lastDrift = 0, worstDrift = 0;
    size_t errors = 0;
};

// One ride of the song, in this process; prints its own figures as it goes.
TRideFigures rideOnce(const fs::path& song, const fs::path& log, bool underLoad) {
    TRideFigures figures;
    load.on = underLoad;
    const uintmax_t logStart = fs::exists(log) ? fs::file_size(log) : 0;
    const double rssBefore = residentMb();
    std::atomic<bool> over{false};
    std::thread hands(play, std::cref(over));
    const auto started = Clock::now();
    auto ride = std::make_unique<CGame>(2, false, song.c_str());
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    over = true;
    hands.join();
    const bool ridden = ride->rideEnd() == TRideEnd::Ridden;
    const int32_t score = ride->getScore();
    ride.reset();

    std::ifstream logFile(log, std::ios::binary);
    logFile.seekg(static_cast<std::streamoff>(logStart));
    std::ostringstream logText;
    logText << logFile.rdbuf();
    const std::vector<std::string> errors = errorLines(logText.str());

    std::lock_guard<std::mutex> hold(soak.lock);
    if (!ridden || soak.firstTick < 0 || soak.rssAt[0] < 0) {
        std::fprintf(stderr, "bench_soak: the ride did not run (%zu ticks)\n", soak.tickMs.size());
        return figures;
    }
    const double analysis = soak.firstTick - seconds(started);
    const double rideSeconds = soak.lastTick - soak.firstTick;
    // The 10-minute reading, or the last tick's when pauses were short enough to end it sooner.
    const double rss10 = soak.rssAt[2] >= 0 ? soak.rssAt[2] : soak.rssEnd;
    const double rss5 = soak.rssAt[1] >= 0 ? soak.rssAt[1] : soak.rssEnd;
    const double snapshotsMb = static_cast<double>(soak.snapshots * sizeof(TTrekData)) / (1024.0 * 1024.0);
    // The snapshots are made before the ride; after that the game's memory should stay where it
    // is. What the program allocates (malloc: the game, engine, audio library and driver) is the
    // measure of that; the resident size also counts what malloc keeps after a free and the GL
    // driver's compiled code, which settle in the first minutes, so it is judged once settled.
    for (int i = 1; i < 3; ++i)
        if (soak.rssAt[i] < 0) soak.heapAt[i] = soak.heapEnd;
    const double heapGrowth = soak.heapAt[2] - soak.heapAt[0];
    const double settledGrowth = rss10 - rss5;
    const double p50 = percentile(soak.frameMs, 0.50), p99 = percentile(soak.frameMs, 0.99);

    std::printf("  took %.0f s: analysis %.1f s, ride %.0f s (%zu ticks, %zu frames), score %d\n", wall, analysis,
                rideSeconds, soak.tickMs.size(), soak.frameMs.size() + 1, score);
    if (underLoad)
        std::printf("  held back: %zu ticks by %.0f to %.0f ms, %d by %.0f ms\n", load.lateTicks, 1000 * kLateLeast,
                    1000 * kLateMost, load.stalls, 1000 * kStall);
    const double at[3] = {0.1 * songSeconds, 0.5 * songSeconds, 1.0 * songSeconds};
    std::printf("  resident memory: before the ride %.1f MB; at %.0f s %.1f MB, at %.0f s %.1f MB, at %.0f s %.1f MB\n",
                rssBefore, at[0], soak.rssAt[0], at[1], rss5, at[2], rss10);
    std::printf("  malloc, in use / held: at %.0f s %.2f / %.2f MB, at %.0f s %.2f / %.2f MB, at %.0f s %.2f / %.2f MB\n",
                at[0], soak.heapAt[0], soak.heapHeldAt[0], at[1], soak.heapAt[1], soak.heapHeldAt[1], at[2],
                soak.heapAt[2], soak.heapHeldAt[2]);
    std::printf("  malloc in use grew %+.2f MB from %.0f s to %.0f s (goal: within the snapshots' %.2f MB, %zu of %zu "
                "bytes); resident size %+.2f MB from %.0f s to %.0f s (goal: at most +0.5 MB)\n",
                heapGrowth, at[0], at[2], snapshotsMb, soak.snapshots, sizeof(TTrekData), settledGrowth, at[1], at[2]);
    const double growthAfterSettled = soak.rssSettled >= 0 ? soak.rssEnd - soak.rssSettled : 0;
    std::printf("  resident memory grew %+.2f MB from %.0f s to the end of the ride (goal: at most 1 MB)\n",
                growthAfterSettled, settledSeconds());
    std::printf("  frame time: p50 %.2f ms, p99 %.2f ms, worst %.1f ms%s\n", p50, p99,
                soak.frameMs.empty() ? 0.0 : *std::max_element(soak.frameMs.begin(), soak.frameMs.end()),
                underLoad ? " (the ticks held back hold the frames back too)" : " (goal: p99 <= 33.3 ms, one tick)");
    std::printf("  process tick: p50 %.1f us, p99 %.1f us\n", 1000 * percentile(soak.tickMs, 0.5),
                1000 * percentile(soak.tickMs, 0.99));
    std::printf("  dataIndex drift, in the ticks that follow the music: %+.3f s at %.0f s, %+.3f s at %.0f s, %+.3f s "
                "at %.0f s, %+.3f s at the end; largest %+.3f s (goal: within 0.1 s)\n",
                soak.driftAt[0], at[0], soak.driftAt[1], at[1], soak.driftAt[2], at[2], soak.lastDrift,
                soak.worstDrift);
    std::printf("  engine log: %zu error lines (goal: none)\n", errors.size());
    for (size_t i = 0; i < errors.size() && i < 5; ++i) std::printf("    %s\n", errors[i].c_str());

    figures.ran = true;
    std::copy_n(soak.heapAt, 3, figures.heapAt);
    figures.rssAt[0] = soak.rssAt[0];
    figures.rssAt[1] = rss5;
    figures.rssAt[2] = rss10;
    figures.snapshotsMb = snapshotsMb;
    figures.heapGrowth = heapGrowth;
    figures.settledGrowth = settledGrowth;
    figures.growthAfterSettled = growthAfterSettled;
    figures.p50 = p50;
    figures.p99 = p99;
    std::copy_n(soak.driftAt, 3, figures.driftAt);
    figures.lastDrift = soak.lastDrift;
    figures.worstDrift = soak.worstDrift;
    figures.errors = errors.size();
    return figures;
}

// The ride in a child process of its own, so that it starts as a player's first ride does.
TRideFigures rideApart(const fs::path& song, const fs::path& log, bool underLoad) {
    TRideFigures figures;
    int channel[2];
    if (pipe(channel) != 0) return figures;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const TRideFigures measured = rideOnce(song, log, underLoad);
        std::fflush(stdout);
        std::fflush(stderr);
        const bool sent = write(channel[1], &measured, sizeof measured) == static_cast<ssize_t>(sizeof measured);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    if (child > 0) {
        if (read(channel[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) figures = {};
        waitpid(child, nullptr, 0);
    }
    close(channel[0]);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--once") == 0) once = true;
        else songSeconds = std::max(10, std::atoi(argv[i]));
    }
    const fs::path song = benchSong(argv[0], ESongFormat::mp3At192, songSeconds);
    if (song.empty()) return 1;

    // The game's folder for the soak: its engine and the build's data pack.
    const fs::path folder = SOAK_FOLDER;
    std::error_code error;
    fs::copy_file(fs::path(SONORAIL_RUNTIME_DIR) / "data.zip", folder / "data.zip",
                  fs::copy_options::overwrite_existing, error);
    if (error) {
        std::fprintf(stderr, "bench_soak: no data pack in %s (%s)\n", SONORAIL_RUNTIME_DIR, error.message().c_str());
        return 1;
    }
    const fs::path log = fs::path(platformProgramFolder()) / "sonorail.log";
    fs::current_path(folder);

    std::printf("soak: a %d s 192 kbps MP3 ridden at 1024x768 in a window, random keys\n", songSeconds);
    std::printf("idle:\n");
    const TRideFigures idle = rideApart(song, log, false);
    if (once) {
        if (!idle.ran) {
            std::fprintf(stderr, "bench_soak: the ride did not run\n");
            return 1;
        }
        benchSummary("soak once: resident memory after the first 5 min", idle.growthAfterSettled <= 1.0,
                     "grows at most 1 MB", "%+.2f MB from %.0f s to %d s", idle.growthAfterSettled, settledSeconds(),
                     songSeconds);
        benchSummary("soak once: frame time p99", idle.p99 <= 33.3, "p99 <= 33.3 ms, one tick", "%.2f ms (p50 %.2f)",
                     idle.p99, idle.p50);
        benchSummary("soak once: dataIndex drift", std::fabs(idle.worstDrift) <= 0.1, "within 0.1 s",
                     "largest %+.3f s, at the end %+.3f s", idle.worstDrift, idle.lastDrift);
        benchSummary("soak once: engine log errors", idle.errors == 0, "none", "%zu", idle.errors);
        return 0;
    }
    std::printf("under load:\n");
    const TRideFigures busy = rideApart(song, log, true);
    if (!idle.ran || !busy.ran) {
        std::fprintf(stderr, "bench_soak: a ride did not run (idle %s, under load %s)\n", idle.ran ? "ran" : "failed",
                     busy.ran ? "ran" : "failed");
        return 1;
    }

    const double at[3] = {0.1 * songSeconds, 0.5 * songSeconds, 1.0 * songSeconds};
    std::printf("dataIndex drift   at %4.0f s   at %4.0f s   at %4.0f s    largest (goal: within 0.1 s)\n", at[0],
                at[1], at[2]);
    for (const auto& [name, run] : {std::pair{"idle", &idle}, std::pair{"under load", &busy}})
        std::printf("  %-12s %+8.3f s  %+8.3f s  %+8.3f s  %+8.3f s\n", name, run->driftAt[0], run->driftAt[1],
                    run->driftAt[2], run->worstDrift);

    // Memory and frame times are the idle ride's: under load the frames wait for the ticks
    // held back, by design. Drift and errors count in both.
    benchSummary("soak: memory in use (malloc), 1 / 5 / 10 min", idle.heapGrowth <= idle.snapshotsMb,
                 "growth within the snapshots", "%.1f / %.1f / %.1f MB (growth %+.2f MB; snapshots %.2f MB)",
                 idle.heapAt[0], idle.heapAt[1], idle.heapAt[2], idle.heapGrowth, idle.snapshotsMb);
    benchSummary("soak: resident memory, 1 / 5 / 10 min", idle.settledGrowth <= 0.5, "5 to 10 min: at most +0.5 MB",
                 "%.1f / %.1f / %.1f MB", idle.rssAt[0], idle.rssAt[1], idle.rssAt[2]);
    benchSummary("soak: frame time p50 / p99", idle.p99 <= 33.3, "p99 <= 33.3 ms", "%.2f / %.2f ms", idle.p50,
                 idle.p99);
    benchSummary("soak: dataIndex drift, idle / under load",
                 std::fabs(idle.worstDrift) <= 0.1 && std::fabs(busy.worstDrift) <= 0.1, "within 0.1 s in both",
                 "largest %+.3f / %+.3f s; at 1, 5, 10 min %+.3f %+.3f %+.3f / %+.3f %+.3f %+.3f s", idle.worstDrift,
                 busy.worstDrift, idle.driftAt[0], idle.driftAt[1], idle.driftAt[2], busy.driftAt[0],
                 busy.driftAt[1], busy.driftAt[2]);
    benchSummary("soak: engine log errors, idle / under load", idle.errors == 0 && busy.errors == 0, "none",
                 "%zu / %zu", idle.errors, busy.errors);
    return 0;
}
