// What the ride's analysis costs on music that plays for days: a 2 KB tracker module that plays
// for 88 hours (four channels, one pattern, 128 orders, every row held 16 times at the slowest
// speed and tempo), analysed exactly as a ride's init does it, cap included, in a child process
// whose time and peak memory are measured.
//
//   bench_long_analysis                  the figures
//   bench_long_analysis --analyse FILE   one analysis, as the ride runs it (used by the above)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "game/Game.h"
#include "game/MusicAnalysis.h"
#include "tests/audio/LongModule.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kMemoryGoalMb = 100.0;

int analyse(const char* path) {
    const AudioHandle channel = openMusic(path, kAudioDecodeOnly, kAudioDecodeOnly);
    if (channel == 0) {
        std::fprintf(stderr, "cannot decode %s\n", path);
        return 1;
    }
    std::vector<TTrekData> trekData;
    const uint64_t perSecond = audioSecondsToBytes(channel, 1.0);
    const uint64_t length = audioLengthBytes(channel);
    analyseMusic(trekData, channel, audioSecondsToBytes(channel, 0.033));
    const uint64_t reached = audioPositionBytes(channel, kAudioPositionBytes);
    audioFreeStream(channel);
    std::printf("%zu %.1f %.1f\n", trekData.size(), perSecond ? static_cast<double>(reached) / perSecond : 0.0,
                perSecond ? static_cast<double>(length) / perSecond : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--analyse") == 0) return analyse(argv[2]);

    std::error_code error;
    const fs::path song = fs::absolute(argv[0], error).parent_path() / "songs" / "module-88h.mod";
    fs::create_directories(song.parent_path(), error);
    {
        const std::vector<unsigned char> bytes = longModule();
        std::ofstream out(song, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    const fs::path output = song.parent_path() / "module-88h.out";
    std::string self = argv[0], flag = "--analyse", file = song.string();
    char* args[] = {self.data(), flag.data(), file.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&child, args[0], &actions, nullptr, args, environ) != 0) return 1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double peakMb = usage.ru_maxrss / 1024.0;
    size_t snapshots = 0;
    double analysed = 0.0, length = 0.0;
    if (FILE* in = std::fopen(output.c_str(), "r")) {
        if (std::fscanf(in, "%zu %lf %lf", &snapshots, &analysed, &length) != 3) snapshots = 0;
        std::fclose(in);
    }
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && snapshots > 0;
    std::printf("a %zu-byte module that plays %.1f hours (as the audio library tells its length)\n",
                static_cast<size_t>(fs::file_size(song, error)), length / 3600.0);
    std::printf("  analysed: %.2f hours of it, %zu snapshots, in %.1f s, peak memory %.1f MB (goal: under %.0f MB)\n",
                analysed / 3600.0, snapshots, seconds, peakMb, kMemoryGoalMb);
    benchSummary("analysis of an 88-hour module", ok && peakMb < kMemoryGoalMb, "stops at the cap, under 100 MB",
                 "%.2f h analysed in %.1f s, peak %.1f MB", analysed / 3600.0, seconds, peakMb);
    return ok ? 0 : 1;
}
