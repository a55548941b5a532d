// How long the game's analysis of a whole song takes next to plain decoding of the same file
// by the mpg123 program (and, for a 48 kHz MP3 too; for an AAC song and a 96 kHz FLAC, by the
// ffmpeg program), how much memory it needs for a short and a long song, and what the song's
// fingerprint adds to it.
//
//   bench_audio_analysis                                the figures
//   bench_audio_analysis --analyse <file> keep          one analysis, as the game runs it (used by the above)
//   bench_audio_analysis --analyse <file> drop          the same, without keeping the snapshots
//   bench_audio_analysis --analyse <file> keep nofp     the first, without the fingerprint
//   bench_audio_analysis --fingerprint-cost             only what the fingerprint adds to an analysis
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <ctime>

#include "BenchSong.h"
#include "audio/AudioDiagnostics.h"
#include "bench/BenchSummary.h"
#include "external/Audio.h"

extern char** environ;

namespace {

struct TSnapshot {
    float bandValues[50];
    uint32_t level;
};

// The decode loop of the ride's init: a level reading per pass, a snapshot with the spectrum
// and its band averages whenever the position has moved on by 33 ms.
int analyse(const char* path, bool keep, bool report = true) {
    AudioHandle channel = audioOpenFileStream(0, path, 0, 0, kAudioDecodeOnly);
    if (channel == 0) channel = audioLoadModule(0, path, 0, 0, kAudioDecodeOnly, 0);
    if (channel == 0) {
        std::fprintf(stderr, "cannot decode %s\n", path);
        return 1;
    }
    const uint64_t chunk = audioSecondsToBytes(channel, 0.033);
    std::vector<TSnapshot> snapshots;
    float spectrum[1024] = {};
    uint64_t last = 0;
    while (audioIsActive(channel)) {
        uint32_t level = audioLevel(channel);
        uint64_t position = audioPositionBytes(channel, kAudioPositionBytes);
        if (position - last < chunk) continue;
        audioFetchFft(channel, spectrum, kAudioFft2048);
        auto* bands = new float[50];
        averageBands(spectrum, bands);
        TSnapshot snapshot{};
        std::copy(bands, bands + 50, snapshot.bandValues);
        snapshot.level = level;
        if (keep) snapshots.push_back(snapshot);
        delete[] bands;
        last = position;
    }
    // The ride asks for the fingerprint once the music has run dry.
    char fingerprint[4096];
    audioFingerprint(channel, fingerprint, sizeof fingerprint);
    audioFreeStream(channel);
    if (report) std::printf("%zu snapshots\n", snapshots.size());
    return 0;
}

struct TRun {
    double seconds = 0;  // wall clock
    double cpu = 0;      // user + system
    long peakKb = 0;
    bool ok = false;
};

TRun runChild(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    TRun run;
    pid_t child = 0;
    auto start = std::chrono::steady_clock::now();
    int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(error));
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok) std::fprintf(stderr, "%s failed\n", argv[0]);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// An analysis/decode ratio's row: the analysis process's processor time against the decoder's.
bool ratioRow(const char* row, const std::vector<double>& analysisCpu, const std::vector<double>& decodeCpu,
              double wallRatio) {
    const double ratio = median(analysisCpu) / median(decodeCpu);
    std::printf("%s: %.3f  (processor time; goal: <= 1.15; wall-clock ratio %.3f)\n", row, ratio, wallRatio);
    benchSummary(row, ratio <= 1.15, "<= 1.15", "%.3f (processor time; wall clock %.3f)", ratio, wallRatio);
    return ratio <= 1.15;
}

// The same comparison for songs encoded by the ffmpeg program: a 5-minute 48 kHz MP3 (the rate
// whose spectrum length FFTW is slow at) next to the mpg123 program, and a 5-minute AAC song in
// an MP4 container and a 5-minute 96 kHz FLAC, which FFmpeg's libraries or libsndfile decode
// for us, next to the ffmpeg program decoding the same file to nowhere.
struct TFfmpegSong {
    const char* what;          // as the figures name it
    const char* row;           // the summary row
    const char* fileName;      // made beside the bench songs
    const char* encodeArguments;
    bool byMpg123 = false;     // decoded by mpg123 -t rather than ffmpeg -f null
};

const TFfmpegSong kFfmpegSongs[] = {
    {"5-minute 192 kbps MP3 at 48 kHz", "48 kHz MP3 analysis/decode ratio", "song-300s-48k.mp3",
     "-ar 48000 -c:a libmp3lame -b:a 192k", true},
    {"5-minute 192 kbps AAC in .m4a", "AAC .m4a analysis/decode ratio", "song-300s-aac.m4a", "-c:a aac -b:a 192k"},
    {"5-minute 96 kHz 24-bit FLAC", "96 kHz FLAC analysis/decode ratio", "song-300s-96k.flac",
     "-ar 96000 -c:a flac -sample_fmt s32"},
};

bool compareWithFfmpeg(const TFfmpegSong& kind, const std::string& self, const char* program, int rounds) {
    const auto wav = benchSong(program, ESongFormat::wav, 5 * 60);
    if (wav.empty()) return false;
    const std::string song = (wav.parent_path() / kind.fileName).string();
    if (!std::filesystem::exists(song)) {
        const std::string partial = song + ".part" + std::filesystem::path(song).extension().string();
        std::vector<std::string> encode = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav.string()};
        for (const char* at = kind.encodeArguments; *at != '\0';) {
            const char* space = std::strchr(at, ' ');
            const size_t length = space ? static_cast<size_t>(space - at) : std::strlen(at);
            encode.emplace_back(at, length);
            at += length + (space ? 1 : 0);
        }
        encode.push_back(partial);
        if (!runChild(encode).ok) {
            std::fprintf(stderr, "the ffmpeg program is needed (scripts/install-deps.sh installs it)\n");
            return false;
        }
        std::filesystem::rename(partial, song);
    }
    const std::vector<std::string> decodeCommand =
        kind.byMpg123 ? std::vector<std::string>{"mpg123", "-q", "-t", song}
                      : std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-i", song, "-f", "null", "-"};
    if (!runChild(decodeCommand).ok || !runChild({self, "--analyse", song, "keep"}).ok) return false;
    std::vector<double> decodeWall, analysisWall, decodeCpu, analysisCpu;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0) {
                TRun r = runChild(decodeCommand);
                decodeWall.push_back(r.seconds), decodeCpu.push_back(r.cpu);
            } else {
                TRun r = runChild({self, "--analyse", song, "keep"});
                analysisWall.push_back(r.seconds), analysisCpu.push_back(r.cpu);
            }
        }
    }
    std::printf("%s, %d rounds, medians\n", kind.what, rounds);
    std::printf("  %s decode: %.3f s wall, %.3f s cpu\n", kind.byMpg123 ? "mpg123 -t     " : "ffmpeg -f null",
                median(decodeWall), median(decodeCpu));
    std::printf("  analysis (game loop):  %.3f s wall, %.3f s cpu\n", median(analysisWall), median(analysisCpu));
    ratioRow(kind.row, analysisCpu, decodeCpu, median(analysisWall) / median(decodeWall));
    return true;
}

double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A few per cent of a third of a second is within what a shared virtual machine moves from one run
// to the next (7 rounds gave 2 to 9 % for the same build), so this row takes more rounds.
constexpr int kFingerprintRounds = 21;

// What the fingerprint adds to the analysis of the 5-minute MP3, in processor time: both ways in
// this process, alternately, after a first analysis; and whole analysis processes with and
// without it, which is what a player's first ride of a launcher session pays.
bool measureFingerprintCost(const std::string& self, const std::string& song, int rounds) {
    std::vector<double> with, without;
    if (analyse(song.c_str(), true, false) != 0) return false;  // the FFT plans and the page cache
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool on = (round + turn) % 2 == 0;
            audioSetFingerprinting(on);
            const double start = processorSeconds();
            if (analyse(song.c_str(), true, false) != 0) return false;
            (on ? with : without).push_back(processorSeconds() - start);
        }
    }
    audioSetFingerprinting(true);
    std::vector<double> firstWith, firstWithout;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool on = (round + turn) % 2 == 0;
            std::vector<std::string> command = {self, "--analyse", song, "keep"};
            if (!on) command.push_back("nofp");
            const TRun r = runChild(command);
            if (!r.ok) return false;
            (on ? firstWith : firstWithout).push_back(r.cpu);
        }
    }
    const double share = (median(with) - median(without)) / median(without) * 100.0;
    const double firstShare = (median(firstWith) - median(firstWithout)) / median(firstWithout) * 100.0;
    std::printf("fingerprint, 5-minute 192 kbps MP3, %d rounds, medians, processor time\n", rounds);
    std::printf("  analysis in a process that has fingerprinted before: %.3f s with, %.3f s without: %+.1f %%\n",
                median(with), median(without), share);
    std::printf("  a process's first analysis:                           %.3f s with, %.3f s without: %+.1f %%\n",
                median(firstWith), median(firstWithout), firstShare);
    benchSummary("fingerprint cost", share <= 5.0 && firstShare <= 5.0, "<= 5 % (both)",
                 "%.1f %% of a 5-minute MP3's analysis (a process's first: %.1f %%)", share,
                 firstShare);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--analyse") == 0) {
        if (argc == 5 && std::strcmp(argv[4], "nofp") == 0) audioSetFingerprinting(false);
        return analyse(argv[2], std::strcmp(argv[3], "keep") == 0);
    }

    if (argc == 2 && std::strcmp(argv[1], "--fingerprint-cost") == 0) {
        const auto song = benchSong(argv[0], ESongFormat::mp3At192, 5 * 60);
        return !song.empty() && measureFingerprintCost(argv[0], song.string(), kFingerprintRounds) ? 0 : 1;
    }
    const auto shortSong = benchSong(argv[0], ESongFormat::mp3At192, 5 * 60);
    const auto longSong = benchSong(argv[0], ESongFormat::mp3At192, 20 * 60);
    if (shortSong.empty() || longSong.empty()) return 1;
    const std::string self = argv[0];

    // Warm the page cache and check both sides run at all.
    if (!runChild({"mpg123", "-q", "-t", shortSong}).ok) {
        std::fprintf(stderr, "the mpg123 program is needed (scripts/install-deps.sh installs it)\n");
        return 1;
    }
    if (!runChild({self, "--analyse", shortSong, "keep"}).ok) return 1;

    constexpr int kRounds = 7;
    std::vector<double> decodeWall, analysisWall, decodeCpu, analysisCpu;
    for (int round = 0; round < kRounds; ++round) {
        // Alternate who goes first, so neither always meets the other's after-effects.
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0) {
                TRun r = runChild({"mpg123", "-q", "-t", shortSong});
                decodeWall.push_back(r.seconds), decodeCpu.push_back(r.cpu);
            } else {
                TRun r = runChild({self, "--analyse", shortSong, "keep"});
                analysisWall.push_back(r.seconds), analysisCpu.push_back(r.cpu);
            }
        }
    }
    const double decode = median(decodeWall), analysis = median(analysisWall);
    std::printf("5-minute 192 kbps MP3, %d rounds, medians\n", kRounds);
    std::printf("  mpg123 -t decode:    %.3f s wall, %.3f s cpu\n", decode, median(decodeCpu));
    std::printf("  analysis (game loop): %.3f s wall, %.3f s cpu\n", analysis, median(analysisCpu));
    // Processor time is the headline: on a shared machine the wall clock also counts the time
    // spent waiting for a core, which has nothing to do with either program.
    ratioRow("analysis/decode ratio", analysisCpu, decodeCpu, analysis / decode);

    // Peak memory: the library alone (snapshots dropped), and as the game keeps them (one
    // snapshot of 204 bytes per 66 ms of music, the ride's own data).
    TRun shortRun = runChild({self, "--analyse", shortSong, "drop"});
    TRun longRun = runChild({self, "--analyse", longSong, "drop"});
    TRun shortKept = runChild({self, "--analyse", shortSong, "keep"});
    TRun longKept = runChild({self, "--analyse", longSong, "keep"});
    std::printf("peak memory, 5-minute song: %.1f MB (%.1f MB keeping the snapshots)\n", shortRun.peakKb / 1024.0,
                shortKept.peakKb / 1024.0);
    std::printf("peak memory, 20-minute song: %.1f MB (%.1f MB keeping the snapshots)\n", longRun.peakKb / 1024.0,
                longKept.peakKb / 1024.0);
    std::printf("peak memory difference: %.1f MB (%.1f MB keeping the snapshots; goal: <= 5 MB)\n",
                (longRun.peakKb - shortRun.peakKb) / 1024.0, (longKept.peakKb - shortKept.peakKb) / 1024.0);
    const double growthMb = (longKept.peakKb - shortKept.peakKb) / 1024.0;
    benchSummary("peak memory, 5- and 20-minute song", growthMb <= 5, "within 5 MB of each other",
                 "%.1f / %.1f MB (library alone %.1f / %.1f MB)", shortKept.peakKb / 1024.0, longKept.peakKb / 1024.0,
                 shortRun.peakKb / 1024.0, longRun.peakKb / 1024.0);
    const bool fingerprintOk = measureFingerprintCost(self, shortSong, kFingerprintRounds);
    bool ffmpegOk = true;
    for (const TFfmpegSong& kind : kFfmpegSongs) ffmpegOk = compareWithFfmpeg(kind, self, argv[0], kRounds) && ffmpegOk;
    return shortRun.ok && longRun.ok && shortKept.ok && longKept.ok && fingerprintOk && ffmpegOk ? 0 : 1;
}
