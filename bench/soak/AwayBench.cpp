// How often a ride pauses itself on a busy machine with the player at the keys: a whole song
// ridden in-process with the real engine and audio library (SDL's dummy driver) while busy
// processes keep every core loaded. Nobody leaves, so every pause the engine decides on its own
// is one too many. Each is read from the engine's log and answered with Space, as a player would,
// so that the ride goes on to its end. The passes of the loop that the machine held back by a
// second or more are counted too (the engine logs them), with the longest.
//
// Busy processes alone hardly hold a ride back for long on Linux's scheduler (none by a second in
// ten minutes at a load of 18 on two cores). What does is a machine short of memory, a virtual
// machine whose host is busy or a container over its CPU quota: the ride is not run at all for a
// second or two. So a helper process also stops the ride now and then, for 1.0 to 2.8 s, as
// such a machine does (seeded, the same every run): a busy machine, not a player who left.
//
//   bench_away [seconds] [--busy N] [--holds N] [--game FOLDER]
//     seconds   the song's length, 600 unless given
//     --busy N  busy processes beside the ride, 7 unless given (a load of about 7 plus the ride)
//     --holds N how many times the ride is held back, 20 unless given (spread over the song)
//     --game    the game's folder (its engine/ and data.zip): the build's unless given, so an
//               older build's engine can be measured the same way
//
// Run it on a screen of its own (scripts/run-benchmarks.sh gives it a virtual one).
#include <SDL2/SDL.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchSong.h"
#include "bench/BenchSummary.h"
#include "bench/BusyMachine.h"
#include "game/Game.h"
#include "platform/ProgramFolder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct TLogSeen {
    int pauses = 0;
    int heldBack = 0;
    double longestHeldBack = 0;
    std::vector<std::string> pauseLines;
};

// The machine holding the ride back: the plan is seeded, so every run is held back alike.
pid_t startHolds(int count, int songSeconds, double* heldSeconds) {
    std::vector<std::pair<double, double>> plan;
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> length(1.0, 2.8);
    // The first after the analysis and the ride's first frames, then spread over the song.
    const double first = 45.0;
    const double every = count > 1 ? std::max(5.0, (songSeconds - 20.0 - first) / (count - 1)) : 0.0;
    *heldSeconds = 0;
    for (int i = 0; i < count; ++i) {
        const double held = length(random);
        *heldSeconds += held;
        plan.emplace_back(i == 0 ? first : every - held, held);
    }
    return holdBack(getpid(), plan);
}

void pressSpace(bool down) {
    SDL_Event event {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_SPACE;
    event.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&event);
}

// Reads the log's new lines as they come; a pause the engine decided is answered with Space.
void watchLog(const fs::path& log, uintmax_t from, const std::atomic<bool>& over, TLogSeen& seen) {
    std::ifstream file;
    std::string pending;
    uintmax_t at = from;
    while (true) {
        const bool last = over.load();
        if (fs::exists(log) && fs::file_size(log) > at) {
            file.open(log, std::ios::binary);
            file.seekg(static_cast<std::streamoff>(at));
            std::string chunk(fs::file_size(log) - at, '\0');
            file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.resize(static_cast<size_t>(file.gcount()));
            file.close();
            at += chunk.size();
            pending += chunk;
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (line.find("pausing") != std::string::npos) {
                    ++seen.pauses;
                    seen.pauseLines.push_back(line);
                    pressSpace(true);
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    pressSpace(false);
                } else if (const size_t held = line.find("held back for "); held != std::string::npos) {
                    ++seen.heldBack;
                    seen.longestHeldBack = std::max(seen.longestHeldBack, std::atof(line.c_str() + held + 14));
                }
            }
        }
        if (last) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    int songSeconds = 600;
    int busyCount = 7;
    int holdCount = 20;
    fs::path game = SONORAIL_RUNTIME_DIR;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--busy") == 0 && i + 1 < argc) busyCount = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--holds") == 0 && i + 1 < argc) holdCount = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc) game = argv[++i];
        else songSeconds = std::max(10, std::atoi(argv[i]));
    }
    const fs::path song = fs::absolute(benchSong(argv[0], ESongFormat::mp3At192, songSeconds));
    if (song.empty()) return 1;
    if (!fs::exists(game / "engine" / "libVoxlane.so") || !fs::exists(game / "data.zip")) {
        std::fprintf(stderr, "bench_away: %s has no engine/libVoxlane.so or data.zip\n", game.c_str());
        return 1;
    }
    const fs::path log = fs::path(platformProgramFolder()) / "sonorail.log";
    fs::current_path(game);
    const uintmax_t logStart = fs::exists(log) ? fs::file_size(log) : 0;

    std::printf("A %d s ride with %d busy processes beside it, held back %d times for 1.0 to 2.8 s, nobody leaving "
                "the keys (engine: %s)\n",
                songSeconds, busyCount, holdCount, (game / "engine" / "libVoxlane.so").c_str());
    std::fflush(stdout);
    const std::vector<pid_t> busy = startBusy(busyCount);
    double heldSeconds = 0;
    const pid_t holder = holdCount > 0 ? startHolds(holdCount, songSeconds, &heldSeconds) : 0;
    TLogSeen seen;
    std::atomic<bool> over{false};
    std::thread watcher(watchLog, std::cref(log), logStart, std::cref(over), std::ref(seen));
    const auto started = Clock::now();
    auto ride = std::make_unique<CGame>(2, false, song.c_str());
    const double took = std::chrono::duration<double>(Clock::now() - started).count();
    const double load = loadAverage();
    over = true;
    watcher.join();
    stopBusy(busy);
    if (holder > 0) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
    const bool ridden = ride->rideEnd() == TRideEnd::Ridden;
    ride.reset();
    if (!ridden) {
        std::fprintf(stderr, "bench_away: the ride did not run\n");
        return 1;
    }

    std::printf("  took %.0f s (analysis and ride); load average at the end %.1f\n", took, load);
    std::printf("  held back on purpose %d times, %.1f s in all\n", holdCount, heldSeconds);
    std::printf("  passes the engine found held back by 1 s or more: %d, the longest %.1f s (caught up, not paused)\n",
                seen.heldBack, seen.longestHeldBack);
    std::printf("  the ride paused itself %d times (goal: never)\n", seen.pauses);
    for (const std::string& line : seen.pauseLines) std::printf("    %s\n", line.c_str());
    benchSummary("self-pauses in a ride under load", seen.pauses == 0, "never", "%d in %d s, %d busy processes, %d holds",
                 seen.pauses, songSeconds, busyCount, holdCount);
    return 0;
}
