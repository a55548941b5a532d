// The ghost file: how many bytes a minute of song takes on disk, and how long a launcher waits
// at the start of a ride to load the ghost of a 10-minute song (readGhostFile from a file the
// page cache holds, as it is after the ride before stored it).
//
// Two players ride 10 minutes (18 182 ticks of 33 ms): a realistic one, seeded, who holds a key
// (left, right or none) for 3 to 40 ticks at a time, 6 degrees a tick as the ride steers, and
// whose score changes about every 1.5 s (stars and walls); and a worst case who takes a new
// direction every tick. A third line shows the bound of both every tick.
//
// Then the whole wait at a ride's start as the launcher has it: the score book finds the song
// by its fingerprint among 200 songs ridden 50 times each (Songs.ini of about 1 MB), and its
// 10-minute ghost is read (ghostFinderOf, what the ride's init calls).
//
//   bench_ghost_file [--loads N] [--folder DIR]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "records/GhostFile.h"
#include "records/RideRecords.h"
#include "records/SongIdentity.h"

namespace {

constexpr uint32_t kTicksPerMinute = 60000 / 33;
constexpr uint32_t kTenMinutes = 10 * kTicksPerMinute + 2;  // 18 182

enum class Player { Realistic, NewDirectionEveryTick, EverythingEveryTick };

TRideRecording ride(Player player, uint32_t seed) {
    std::mt19937 random(seed);
    TRideRecording recording;
    float angle = 0.0f;
    int32_t score = 0;
    int direction = 0;
    uint32_t held = 0, nextScore = 45;
    for (uint32_t tick = 0; tick < kTenMinutes; ++tick) {
        if (player == Player::Realistic) {
            if (held == 0) {
                held = 3 + random() % 38;
                direction = static_cast<int>(random() % 3) - 1;
            }
            --held;
        } else {
            direction = (direction + 2 + static_cast<int>(random() % 2)) % 3 - 1;  // never the one before
        }
        if (tick > 0) angle += 6.0f * static_cast<float>(direction);
        if (angle < 0.0f) angle += 360.0f;
        if (angle > 360.0f) angle -= 360.0f;
        if (player == Player::EverythingEveryTick || tick == nextScore) {
            // A star at the combo's rate, or a wall's -100.
            score += random() % 4 == 0 ? -100 : 50 * static_cast<int32_t>(1 + random() % 20);
            nextScore = tick + 30 + random() % 31;
        }
        recording.record(angle, score);
    }
    return recording;
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Load {
    double medianMs = 0, p99Ms = 0, worstMs = 0;
    double cpuWorstMs = 0;  // the thread's own processor time: what is left once preemption is taken out
};

Load timeLoads(const std::string& file, uint32_t song, const TRideRecording& expected, int loads) {
    std::vector<double> ms;
    double cpuWorst = 0;
    for (int i = 0; i < loads + 5; ++i) {
        const double cpuStart = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        const std::optional<TRideRecording> loaded = readGhostFile(file, song);
        const auto end = std::chrono::steady_clock::now();
        if (i >= 5) cpuWorst = std::max(cpuWorst, threadCpuMs() - cpuStart);
        if (!loaded || *loaded != expected) {
            std::fprintf(stderr, "bench_ghost_file: %s did not read back as written\n", file.c_str());
            std::exit(1);
        }
        if (i >= 5) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());  // after warming up
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), cpuWorst};
}

// A made-up song: 970 fingerprint words (a minute and a half) and a length of 2 to 6 minutes.
TMusicIdentity madeUpSong(std::mt19937& random) {
    TSongPrint print(970);
    for (uint32_t& word : print) word = random();
    return {songTextOf(print), 120.0 + random() % 240};
}

// The finder's time for the last of 200 songs in a book, median and worst of `loads`.
Load timeFinder(const std::string& folder, const TRideRecording& ghost, int loads) {
    std::filesystem::create_directories(folder + "/music");
    const CSettingsFile settings(folder + "/");
    const CScoreBook book(settings);
    std::mt19937 random(7);
    TMusicIdentity identity;
    std::string path;
    TRideStored stored;
    for (int song = 0; song < 200; ++song) {
        identity = madeUpSong(random);
        path = folder + "/music/song " + std::to_string(song) + ".mp3";
        book.storeRide(path, 100 * song, identity, nullptr, &stored);
        for (int ride = 0; ride < 50; ++ride)
            book.appendRide(stored.songId, TRideEntry{1'800'000'000 + ride, 50 * ride, TRideStats{}});
    }
    const std::optional<uint32_t> number = songNumberOf(stored.songId);
    if (!number || !writeGhostFile(ghostFileIn(ghostFolderBeside(settings.writePath()), *number), *number, ghost)) {
        std::fprintf(stderr, "bench_ghost_file: the book's ghost could not be stored\n");
        std::exit(1);
    }
    std::printf("Songs.ini: %.0f KB, 200 songs, 50 rides each\n",
                static_cast<double>(std::filesystem::file_size(book.songsPath())) / 1024.0);
    const TGhostFinder finder = ghostFinderOf(book, settings);
    std::vector<double> ms;
    double cpuWorst = 0;
    for (int i = 0; i < loads + 2; ++i) {
        const double cpuStart = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        const std::shared_ptr<const TRideRecording> found = finder(path, identity);
        const auto end = std::chrono::steady_clock::now();
        if (found == nullptr || *found != ghost) {
            std::fprintf(stderr, "bench_ghost_file: the finder did not find the song's ghost\n");
            std::exit(1);
        }
        if (i < 2) continue;  // warming up
        cpuWorst = std::max(cpuWorst, threadCpuMs() - cpuStart);
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), cpuWorst};
}

}  // namespace

int main(int argc, char** argv) {
    int loads = 1000;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--loads") == 0 && i + 1 < argc) loads = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) folder = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_ghost_file [--loads N] [--folder DIR]\n");
            return 2;
        }
    }
    const bool ownFolder = folder.empty();
    if (ownFolder) {
        std::string pattern = (std::filesystem::temp_directory_path() / "sonorail-ghost-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return 1;
        folder = pattern;
    }
    const std::string ghosts = ghostFolderBeside(folder + "/Settings.ini");

    const struct {
        const char* name;
        Player player;
    } players[] = {
        {"realistic", Player::Realistic},
        {"a new direction every tick", Player::NewDirectionEveryTick},
        {"direction and score every tick", Player::EverythingEveryTick},
    };
    std::printf("10-minute rides (%u ticks), %d loads each from a warm file\n", kTenMinutes, loads);
    std::printf("%-32s %9s %10s %8s %11s %12s %11s %11s %11s\n", "player", "changes", "file (B)", "B/min",
                "bytes/tick", "load median", "p99", "worst", "worst CPU");
    double perMinute[3] = {}, loadMedian[3] = {}, loadWorst[3] = {}, cpuWorst[3] = {};
    for (int p = 0; p < 3; ++p) {
        const TRideRecording recording = ride(players[p].player, 35);
        const uint32_t song = static_cast<uint32_t>(p + 1);
        const std::string file = ghostFileIn(ghosts, song);
        if (!writeGhostFile(file, song, recording)) {
            std::perror("bench_ghost_file: writing the ghost");
            return 1;
        }
        const auto size = static_cast<double>(std::filesystem::file_size(file));
        const Load load = timeLoads(file, song, recording, loads);
        perMinute[p] = size / 10.0;
        loadMedian[p] = load.medianMs;
        loadWorst[p] = load.worstMs;
        std::printf("%-32s %9zu %10.0f %8.0f %11.2f %9.3f ms %8.3f ms %8.3f ms %8.3f ms\n", players[p].name,
                    recording.scores.size(), size, perMinute[p], size / recording.tickCount(), load.medianMs, load.p99Ms,
                    load.worstMs, load.cpuWorstMs);
        cpuWorst[p] = load.cpuWorstMs;
    }
    const Load finder = timeFinder(folder + "/book", ride(Player::Realistic, 35), std::max(10, loads / 20));
    std::printf("finding the song and loading its ghost at a ride's start: median %.3f ms, worst %.3f ms "
                "(%.3f ms of CPU)\n", finder.medianMs, finder.worstMs, finder.cpuWorstMs);
    if (ownFolder) std::filesystem::remove_all(folder);

    const double raw = 2.0 * kTicksPerMinute;  // two bytes a tick, as the ride holds the angles
    benchSummary("ghost: file size per minute", perMinute[0] < raw, "realistic under 2 bytes a tick (3.6 KB)",
                 "%.0f B realistic, %.0f B a new direction every tick", perMinute[0], perMinute[1]);
    // Met when the load's own work stays under the goal every time; a worse wall-clock time is
    // the scheduler running something else meanwhile, shown beside it.
    const double median = std::max(loadMedian[0], loadMedian[1]), worst = std::max(loadWorst[0], loadWorst[1]);
    const double worstCpu = std::max(cpuWorst[0], cpuWorst[1]);
    benchSummary("ghost: load of a 10-minute ghost", median < 5.0 && worstCpu < 5.0, "under 5 ms",
                 "median %.3f ms, worst %.3f ms (%.3f ms of CPU) of %d", median, worst, worstCpu, 2 * loads);
    // No goal of its own: most of it is reading and matching the book's fingerprints (1 MB of the
    // file for 200 songs), as storeRide does after every ride; it is paid once, on the loading
    // frame, before the music starts.
    benchSummary("ghost: found and loaded at a ride's start, 200 songs", true, "none (once, while loading)",
                 "median %.3f ms, worst %.3f ms (%.3f ms of CPU)", finder.medianMs, finder.worstMs, finder.cpuWorstMs);
    return 0;
}
