// Whether one song gives one ride whatever file it comes in. Three songs of the real-file corpus
// are made into a 44.1 kHz 16-bit WAV master, and the master into variants with the ffmpeg
// program: other sample rates, other formats and a quieter copy. Each is analysed exactly as a
// ride's init does it (the real audio library, the song's loudness gain included) and its wall
// decisions (which of a ring's 40 segments would carry a block) are compared, snapshot by
// snapshot, with the master's. The figure is the share of snapshots whose decisions all agree.
// Under a row that misses the goal it prints the bands that flip most, and how near the
// threshold the master's value lay where one flipped: a time offset flips values far from it.
//
//   bench_wall_agreement           the three songs
//   bench_wall_agreement FILE...   these files instead (each must be 20 s or longer)
//
// Rates below 44.1 kHz cannot hold what lies above their Nyquist frequency, so a 22.05 kHz copy
// is compared on the segments whose bands it holds (below 10 kHz); every other variant on all 40.
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "game/Game.h"
#include "game/MusicAnalysis.h"
#include "game/RingGeometry.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSegments = kRingSegmentsMax;  // of a fine ring; segment j shows band j + 2
constexpr double kGoal = 95.0;

const char* const kSongs[] = {
    "/usr/share/games/frozen-bubble/snd/frozen-mainzik-1p.ogg",  // Ogg Vorbis, 44.1 kHz
    "/usr/share/games/btanks/data/tunes/gameboy.ogg",            // Ogg Vorbis, 22.05 kHz
    "/usr/share/games/njam/data/satisfy.xm",                      // tracker module (XM)
};

struct TVariant {
    const char* name;
    const char* extension;
    const char* ffmpegArguments;  // between the master and the output
    double topHz;                 // bands up to here are compared; 0: all
};

const TVariant kVariants[] = {
    {"22.05 kHz WAV", ".wav", "-ar 22050 -c:a pcm_s16le", 10000.0},
    {"48 kHz WAV", ".wav", "-ar 48000 -c:a pcm_s16le", 0},
    {"96 kHz WAV", ".wav", "-ar 96000 -c:a pcm_s16le", 0},
    {"192 kHz WAV", ".wav", "-ar 192000 -c:a pcm_s16le", 0},
    {"FLAC", ".flac", "-c:a flac", 0},
    {"Ogg Vorbis q6", ".ogg", "-c:a libvorbis -q:a 6", 0},
    {"Ogg Vorbis q8", ".ogg", "-c:a libvorbis -q:a 8", 0},
    {"Opus 128k", ".opus", "-c:a libopus -b:a 128k", 0},
    {"Opus 192k", ".opus", "-c:a libopus -b:a 192k", 0},
    {"MP3 V0", ".mp3", "-c:a libmp3lame -q:a 0", 0},
    {"MP3 192k", ".mp3", "-c:a libmp3lame -b:a 192k", 0},
    {"AAC 192k", ".m4a", "-c:a aac -b:a 192k", 0},
    {"AAC 256k", ".m4a", "-c:a aac -b:a 256k", 0},
    // The ffmpeg program's WMA encoder primes one frame of 2048 where the format's decoders drop
    // two (audio/README.md, "Where a lossy file starts"), so its files lose their first 2048
    // frames; given those 2048 frames of silence first, its WMA lines up as one from an encoder
    // that primes what decoders drop, and the row measures the codec, not that mismatch.
    {"WMA 192k", ".wma", "-af adelay=2048S:all=1 -c:a wmav2 -b:a 192k", 0},
    {"6 dB quieter", ".wav", "-af volume=-6dB -c:a pcm_s16le", 0},
};

bool ffmpeg(const std::string& arguments) {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string quoted(const fs::path& path) {
    std::string text = "'";
    for (char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// One song's analysis: which segments of a wall ring made from each snapshot would show a
// block (one bit a segment), and the band values that decided it.
struct TWalls {
    std::vector<uint64_t> decisions;
    std::vector<std::array<float, kSegments>> values;
};

TWalls wallDecisions(const fs::path& song, size_t& snapshots) {
    std::vector<TTrekData> trekData;
    const AudioHandle channel = openMusic(song.string(), kAudioDecodeOnly, kAudioDecodeOnly);
    if (channel != 0) analyseMusic(trekData, channel, audioSecondsToBytes(channel, 0.033));
    audioFreeStream(channel);
    snapshots = trekData.size();
    TWalls walls;
    walls.decisions.reserve(trekData.size());
    walls.values.reserve(trekData.size());
    for (const TTrekData& snapshot : trekData) {
        // A fine ring made from the snapshot, under the game's own block rule.
        TRingSegment segments[kRingSegmentsMax];
        computeRingSegments(segments, snapshot.bandValues, 0.0f, false, false);
        uint64_t mask = 0;
        std::array<float, kSegments> values{};
        for (int j = 0; j < kSegments; ++j) {
            values[j] = snapshot.bandValues[j + 2];
            if (segments[j].showBlock) mask |= uint64_t{1} << j;
        }
        walls.decisions.push_back(mask);
        walls.values.push_back(values);
    }
    return walls;
}

double bandLowKHz(int segment) { return 20.0 * (segment + 2) * 44100.0 / 2048.0 / 1000.0; }

// Where a variant under the goal disagrees: the segments that flip most often (share of
// snapshots), and how near the master's band value lay to the threshold where one flipped.
// A codec that only nudges values that sit on the threshold flips blocks there and nowhere else.
void printFlips(const TWalls& master, const TWalls& variant, uint64_t compared) {
    const size_t n = std::min(master.decisions.size(), variant.decisions.size());
    std::array<size_t, kSegments> flips{};
    size_t gained = 0;             // blocks the variant shows and the master does not
    std::vector<double> nearness;  // |master value / threshold - 1| of each flip
    for (size_t k = 0; k < n; ++k) {
        const uint64_t differ = (master.decisions[k] ^ variant.decisions[k]) & compared;
        for (int j = 0; j < kSegments; ++j)
            if (differ >> j & 1) {
                ++flips[j];
                gained += variant.decisions[k] >> j & 1;
                nearness.push_back(std::fabs(master.values[k][j] / kBlockThreshold - 1.0));
            }
    }
    if (n == 0 || nearness.empty()) return;
    std::array<int, kSegments> order{};
    for (int j = 0; j < kSegments; ++j) order[j] = j;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return flips[a] > flips[b]; });
    std::printf("      most flips:");
    for (int i = 0; i < 5 && flips[order[i]] > 0; ++i)
        std::printf(" band %d (%.1f-%.1f kHz) %.1f %%;", order[i] + 2, bandLowKHz(order[i]), bandLowKHz(order[i] + 1),
                    100.0 * flips[order[i]] / n);
    std::sort(nearness.begin(), nearness.end());
    auto share = [&](double within) {
        return 100.0 * (std::upper_bound(nearness.begin(), nearness.end(), within) - nearness.begin()) /
               nearness.size();
    };
    std::printf("\n      %zu flips (%zu blocks more, %zu fewer); master value within 5 %% of the threshold: %.0f %%, within 10 %%: %.0f %%, "
                "within 25 %%: %.0f %%\n",
                nearness.size(), gained, nearness.size() - gained, share(0.05), share(0.10), share(0.25));
}

// Bands whose highest bin lies below topHz (a bin is 44100 / 2048 Hz at every rate).
uint64_t comparedSegments(double topHz) {
    uint64_t mask = 0;
    for (int j = 0; j < kSegments; ++j) {
        const int band = j + 2;
        const double bandTopHz = (20.0 * band + 19.0) * 44100.0 / 2048.0;
        if (topHz <= 0.0 || bandTopHz < topHz) mask |= uint64_t{1} << j;
    }
    return mask;
}

double agreement(const std::vector<uint64_t>& master, const std::vector<uint64_t>& variant, uint64_t compared) {
    const size_t n = std::min(master.size(), variant.size());
    if (n == 0) return 0.0;
    size_t same = 0;
    for (size_t k = 0; k < n; ++k) same += ((master[k] ^ variant[k]) & compared) == 0 ? 1 : 0;
    // Snapshots one side has and the other lacks count as disagreeing.
    return 100.0 * static_cast<double>(same) / static_cast<double>(std::max(master.size(), variant.size()));
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<fs::path> songs;
    for (int i = 1; i < argc; ++i) songs.emplace_back(argv[i]);
    if (songs.empty())
        for (const char* song : kSongs)
            if (fs::exists(song)) songs.emplace_back(song);
    if (songs.empty()) {
        std::printf("none of the corpus songs is installed (scripts/install-deps.sh installs them)\n");
        benchSummary("rate and format agreement", false, ">= 95 % each", "no corpus installed");
        return 1;
    }

    std::error_code error;
    const fs::path folder = fs::absolute(argv[0], error).parent_path() / "agreement";
    fs::create_directories(folder, error);

    double worst = 100.0;
    std::string worstName;
    bool allMade = true;
    for (const fs::path& song : songs) {
        const std::string stem = song.stem().string();
        const fs::path master = folder / (stem + "-master.wav");
        if (!ffmpeg("-i " + quoted(song) + " -ar 44100 -ac 2 -c:a pcm_s16le " + quoted(master))) {
            std::printf("%s: the ffmpeg program could not make its master\n", song.c_str());
            allMade = false;
            continue;
        }
        size_t masterSnapshots = 0;
        const TWalls reference = wallDecisions(master, masterSnapshots);
        size_t withBlocks = 0;
        for (uint64_t mask : reference.decisions) withBlocks += mask != 0 ? 1 : 0;
        std::printf("\n%s: master %zu snapshots, %.1f %% of them with a block somewhere\n", song.filename().c_str(),
                    masterSnapshots, masterSnapshots ? 100.0 * withBlocks / masterSnapshots : 0.0);
        std::printf("  %-16s  %9s  %9s\n", "variant", "snapshots", "agreement");
        for (const TVariant& variant : kVariants) {
            const fs::path made = folder / (stem + "-" + std::to_string(&variant - kVariants) + variant.extension);
            if (!ffmpeg("-i " + quoted(master) + " " + variant.ffmpegArguments + " " + quoted(made))) {
                std::printf("  %-16s  ffmpeg could not make it\n", variant.name);
                allMade = false;
                continue;
            }
            size_t snapshots = 0;
            const TWalls walls = wallDecisions(made, snapshots);
            const uint64_t compared = comparedSegments(variant.topHz);
            const double share = agreement(reference.decisions, walls.decisions, compared);
            std::printf("  %-16s  %9zu  %8.1f %%\n", variant.name, snapshots, share);
            if (share < kGoal) printFlips(reference, walls, compared);
            if (share < worst) {
                worst = share;
                worstName = song.filename().string() + " " + variant.name;
            }
            fs::remove(made, error);
        }
        fs::remove(master, error);
    }
    std::printf("\nworst: %.1f %% (%s); goal: >= %.0f %% for every song and variant\n", worst, worstName.c_str(), kGoal);
    benchSummary("rate and format agreement", allMade && worst >= kGoal, ">= 95 % each", "worst %.1f %% (%s)", worst,
                 worstName.c_str());
    return allMade ? 0 : 1;
}
