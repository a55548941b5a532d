// How much room the top rides take (records/TopRides.h): a player with 200 songs, each ridden
// often enough at every level to fill its top ten there, so Rides/ holds as many files as it
// ever will for them: 200 songs x 3 levels x 10 rides of 4 minutes (7 273 ticks of 33 ms).
//
// The steering is GhostFileBench's realistic player: a key (left, right or none) held for 3 to
// 40 ticks, 6 degrees a tick, the score changing about every 1.5 s; each ride seeded apart.
// The files are written as keepTopRide writes them (writeGhostFile at topRideFileIn's names),
// then Rides/ is added up: the files' bytes, and what the file system gives them (whole blocks).
//
//   bench_top_rides_size [--songs N] [--folder DIR]
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "bench/BenchSummary.h"
#include "records/GhostFile.h"
#include "records/TopRides.h"

namespace {

constexpr uint32_t kTicksPerMinute = 60000 / 33;
constexpr uint32_t kFourMinutes = 4 * kTicksPerMinute + 1;  // 7 273

TRideRecording realisticRide(uint32_t seed) {
    std::mt19937 random(seed);
    TRideRecording recording;
    float angle = 0.0f;
    int32_t score = 0;
    int direction = 0;
    uint32_t held = 0, nextScore = 45;
    for (uint32_t tick = 0; tick < kFourMinutes; ++tick) {
        if (held == 0) {
            held = 3 + random() % 38;
            direction = static_cast<int>(random() % 3) - 1;
        }
        --held;
        if (tick > 0) angle += 6.0f * static_cast<float>(direction);
        if (angle < 0.0f) angle += 360.0f;
        if (angle > 360.0f) angle -= 360.0f;
        if (tick == nextScore) {
            // A star at the combo's rate, or a wall's -100.
            score += random() % 4 == 0 ? -100 : 50 * static_cast<int32_t>(1 + random() % 20);
            nextScore = tick + 30 + random() % 31;
        }
        recording.record(angle, score);
    }
    return recording;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t songs = 200;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--songs") == 0 && i + 1 < argc) songs = static_cast<uint32_t>(std::max(1, std::atoi(argv[++i])));
        else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) folder = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_top_rides_size [--songs N] [--folder DIR]\n");
            return 2;
        }
    }
    const bool ownFolder = folder.empty();
    if (ownFolder) {
        std::string pattern = (std::filesystem::temp_directory_path() / "sonorail-top-rides-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return 1;
        folder = pattern;
    }
    const std::string rides = topRidesFolderBeside(folder + "/Settings.ini");

    uint32_t seed = 1;
    for (uint32_t song = 1; song <= songs; ++song)
        for (TRideLevel level : kRideLevels)
            for (size_t ride = 0; ride < kTopRidesRecorded; ++ride, ++seed) {
                const TRideRecording recording = realisticRide(seed);
                TRideEntry entry;
                entry.time = 1'800'000'000 + seed;
                entry.score = recording.finalScore();
                if (!writeGhostFile(topRideFileIn(rides, song, level, entry), song, recording)) {
                    std::perror("bench_top_rides_size: writing a ride");
                    return 1;
                }
            }

    uint64_t files = 0, bytes = 0, onDisk = 0;
    for (const auto& entry : std::filesystem::directory_iterator(rides)) {
        struct stat status {};
        if (stat(entry.path().c_str(), &status) != 0) continue;
        ++files;
        bytes += static_cast<uint64_t>(status.st_size);
        onDisk += static_cast<uint64_t>(status.st_blocks) * 512;
    }
    if (ownFolder) std::filesystem::remove_all(folder);

    const double mb = 1024.0 * 1024.0;
    std::printf("Rides/ for %u songs x 3 levels x %zu rides of %u ticks (4 minutes), realistic steering:\n", songs,
                kTopRidesRecorded, kFourMinutes);
    std::printf("  %llu files, %llu bytes (%.2f MB), %.0f bytes a file; %llu bytes on disk (%.2f MB)\n",
                static_cast<unsigned long long>(files), static_cast<unsigned long long>(bytes), bytes / mb,
                files > 0 ? static_cast<double>(bytes) / static_cast<double>(files) : 0.0,
                static_cast<unsigned long long>(onDisk), onDisk / mb);
    // No goal of its own: the figure is there to be seen. The folder never grows past it for
    // these songs, whatever the number of rides.
    benchSummary("top rides: Rides/ for 200 songs", files == uint64_t{songs} * 3 * kTopRidesRecorded, "none (bounded)",
                 "%.2f MB in %llu files (%.2f MB on disk)", bytes / mb, static_cast<unsigned long long>(files),
                 onDisk / mb);
    return 0;
}
