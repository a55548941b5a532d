// What the stereo rule does to real songs. Each stream of the real-file corpus (and the demo
// song, and the modules) is analysed as a ride's init does it twice: with the rule (the channels'
// half difference where it carries three times the mean's energy over 2 s) and with the mean
// alone; an ordinary song should come out identical, snapshot for snapshot. Then a copy of each
// stereo song with its right channel inverted (made with the ffmpeg program), whose mean cancels
// to next to nothing: with the rule it should show as many wall rings with a block as a plain
// copy made the same way, within 5 points.
//
//   bench_stereo_rule
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/AudioDiagnostics.h"
#include "bench/BenchSummary.h"
#include "bench/game/WallRings.h"
#include "game/MusicAnalysis.h"
#include "tests/audio/RealFileCorpus.h"

namespace fs = std::filesystem;

namespace {

struct TAnalysed {
    bool opened = false;
    std::vector<TTrekData> snapshots;
    double share() const {
        size_t rings = 0, withBlocks = 0;
        forEachWallRing(snapshots, 0.0075f, [&](size_t, size_t blocks) {
            ++rings;
            withBlocks += blocks > 0 ? 1 : 0;
        });
        return rings == 0 ? 0.0 : 100.0 * static_cast<double>(withBlocks) / static_cast<double>(rings);
    }
};

TAnalysed analyse(const fs::path& song, bool rule) {
    TAnalysed analysed;
    audioSetStereoDifference(rule);
    const AudioHandle channel = openMusic(song.string(), kAudioDecodeOnly, kAudioDecodeOnly);
    if (channel == 0) return analysed;
    analysed.opened = true;
    analyseMusic(analysed.snapshots, channel, audioSecondsToBytes(channel, 0.033));
    audioFreeStream(channel);
    audioSetStereoDifference(true);
    return analysed;
}

size_t differingSnapshots(const TAnalysed& a, const TAnalysed& b) {
    size_t differ = a.snapshots.size() > b.snapshots.size() ? a.snapshots.size() - b.snapshots.size()
                                                            : b.snapshots.size() - a.snapshots.size();
    for (size_t k = 0; k < std::min(a.snapshots.size(), b.snapshots.size()); ++k)
        differ += std::memcmp(a.snapshots[k].bandValues, b.snapshots[k].bandValues, sizeof a.snapshots[k].bandValues) != 0 ||
                  a.snapshots[k].level != b.snapshots[k].level;
    return differ;
}

int channelsOf(const fs::path& song) {
    const std::string command = "ffprobe -v error -select_streams a:0 -show_entries stream=channels -of csv=p=0 '" +
                                song.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    int channels = 0;
    if (std::fscanf(pipe, "%d", &channels) != 1) channels = 0;
    pclose(pipe);
    return channels;
}

}  // namespace

int main() {
    const fs::path work = fs::temp_directory_path() / ("sonorail-stereo-rule-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::vector<std::string> songs = {DEMO_SONG};
    for (const std::string& stream : corpusStreams()) songs.push_back(stream);
    const size_t streamsEnd = songs.size();
    for (const std::string& module : corpusModules()) songs.push_back(module);

    std::printf("%-34s %4s %9s %9s %9s  %s\n", "song", "ch", "snapshots", "differ", "share %", "inverted copy: share % (mean only) against a plain copy");
    int ordinary = 0, ordinaryIdentical = 0, inverted = 0, invertedWithin = 0;
    double worstInverted = 0.0;
    for (size_t i = 0; i < songs.size(); ++i) {
        const std::string& song = songs[i];
        if (i == streamsEnd) std::printf("modules (rendered in stereo; a surround effect plays one channel upside down):\n");
        const TAnalysed ruled = analyse(song, true);
        const TAnalysed meanOnly = analyse(song, false);
        if (!ruled.opened || !meanOnly.opened) continue;
        const int channels = channelsOf(song);
        const size_t differ = differingSnapshots(ruled, meanOnly);
        ++ordinary;
        ordinaryIdentical += differ == 0 ? 1 : 0;
        std::printf("%-34s %4d %9zu %9zu %9.1f", fs::path(song).filename().c_str(), channels, ruled.snapshots.size(),
                    differ, ruled.share());
        if (channels == 2) {
            // Both copies made alike (a module is rendered by ffmpeg's own player, not ours), so
            // they differ only in the right channel's sign.
            const fs::path plain = work / (fs::path(song).stem().string() + ".flac");
            const fs::path copy = work / (fs::path(song).stem().string() + "-inverted.flac");
            const std::string from = "ffmpeg -nostdin -loglevel error -y -i '" + song + "' -af ";
            if (std::system((from + "'pan=stereo|c0=c0|c1=c1' -c:a flac '" + plain.string() + "'").c_str()) == 0 &&
                std::system((from + "'pan=stereo|c0=c0|c1=-1*c1' -c:a flac '" + copy.string() + "'").c_str()) == 0) {
                const double original = analyse(plain, true).share();
                const TAnalysed invertedRuled = analyse(copy, true);
                const TAnalysed invertedMean = analyse(copy, false);
                const double apart = std::fabs(invertedRuled.share() - original);
                ++inverted;
                invertedWithin += apart <= 5.0 ? 1 : 0;
                worstInverted = std::max(worstInverted, apart);
                std::printf("  %9.1f (%.1f) against %.1f, %+.1f points", invertedRuled.share(), invertedMean.share(),
                            original, invertedRuled.share() - original);
            }
        }
        std::printf("\n");
    }
    fs::remove_all(work);
    std::printf("ordinary files identical to the mean alone: %d of %d; inverted copies within 5 points of their "
                "originals: %d of %d (farthest %.1f points)\n",
                ordinaryIdentical, ordinary, invertedWithin, inverted, worstInverted);
    benchSummary("stereo: ordinary files as the mean / inverted copies within 5 points",
                 ordinaryIdentical == ordinary && invertedWithin == inverted, "all / all", "%d of %d / %d of %d",
                 ordinaryIdentical, ordinary, invertedWithin, inverted);
    return 0;
}
