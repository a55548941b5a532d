// How often a song puts wall blocks in the player's way. Each song is analysed by the real audio
// library exactly as a ride's init does it; then every snapshot, in playing order, is offered to
// a new ring under the ride's own rules: walls when the level word is a multiple of 5 and the two
// rings before have none, fine and coarse rings taking turns as in the tunnel (one fine, three
// coarse), and a block wherever the ring's band value is above the game's threshold. The figure
// is the share of those wall rings that show at least one block: a wall ring without one is a
// wall the player never sees.
//
//   bench_wall_density             the demo song and the real-file corpus, modules and streams apart
//   bench_wall_density FILE...     these files instead
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "bench/game/WallRings.h"
#include "game/Game.h"
#include "game/LoudnessGain.h"
#include "game/MusicAnalysis.h"
#include "game/RingCargo.h"
#include "game/RingGeometry.h"
#include "tests/audio/RealFileCorpus.h"

namespace fs = std::filesystem;

namespace {

// Under 5 % is an empty tunnel, unless the file is mostly silence: then there is nothing to show.
constexpr double kEmptyShare = 5.0;

struct TDensity {
    bool opened = false;
    double seconds = 0.0;  // what the decode channel held
    size_t snapshots = 0;
    size_t wallRings = 0;
    size_t wallRingsWithBlocks = 0;
    size_t blocks = 0;
    float medianPeak = 0.0f;  // of the highest band a block can come from, per snapshot
    size_t silentSnapshots = 0;  // both peaks under -60 dBFS
    float lufs = 0.0f;           // the song's loudness, and the gain its band values took from it
    double gainDb = 0.0;

    double silentShare() const { return snapshots == 0 ? 100.0 : 100.0 * static_cast<double>(silentSnapshots) / snapshots; }

    double share() const { return wallRings == 0 ? 0.0 : 100.0 * static_cast<double>(wallRingsWithBlocks) / wallRings; }
    double meanBlocks() const { return wallRings == 0 ? 0.0 : static_cast<double>(blocks) / wallRings; }
};

TDensity measure(const fs::path& song) {
    TDensity d;
    const AudioHandle channel = openMusic(song.string(), kAudioDecodeOnly, kAudioDecodeOnly);
    if (channel == 0) return d;
    d.opened = true;
    std::vector<TTrekData> snapshots;
    analyseMusic(snapshots, channel, audioSecondsToBytes(channel, 0.033));
    d.lufs = audioLoudness(channel);
    d.gainDb = 20.0 * std::log10(loudnessGain(d.lufs));
    const uint64_t perSecond = audioSecondsToBytes(channel, 1.0);
    if (perSecond > 0) d.seconds = static_cast<double>(audioPositionBytes(channel, kAudioPositionBytes)) / perSecond;
    audioFreeStream(channel);
    d.snapshots = snapshots.size();

    std::vector<float> peaks;
    for (const TTrekData& snapshot : snapshots) {
        const float* bands = snapshot.bandValues;
        if ((snapshot.level & 0xFFFF) < 33 && (snapshot.level >> 16) < 33) ++d.silentSnapshots;
        peaks.push_back(*std::max_element(bands + 2, bands + 2 + kRingSegmentsMax));
    }
    forEachWallRing(snapshots, kBlockThreshold, [&d](size_t, size_t shown) {
        ++d.wallRings;
        d.wallRingsWithBlocks += shown > 0 ? 1 : 0;
        d.blocks += shown;
    });
    if (!peaks.empty()) {
        std::nth_element(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(peaks.size() / 2), peaks.end());
        d.medianPeak = peaks[peaks.size() / 2];
    }
    return d;
}

void printRow(const std::string& name, const TDensity& d) {
    if (!d.opened) {
        std::printf("%-44s  does not open\n", name.c_str());
        return;
    }
    std::printf("%-44s  %7.1f  %9zu  %10zu  %10.1f %%  %11.2f  %9.4f  %6.1f %%  %6.1f  %+5.1f\n", name.c_str(), d.seconds,
                d.snapshots, d.wallRings, d.share(), d.meanBlocks(), d.medianPeak, d.silentShare(), d.lufs, d.gainDb);
}

struct TGroup {
    explicit TGroup(const char* name) : name(name) {}
    const char* name;
    std::vector<double> shares;
    size_t empty = 0;                 // under kEmptyShare, not counting mostly silent files
    std::vector<std::string> excused;  // under kEmptyShare but mostly silence
};

// Each file of a group, its row, and what the group's goal counts.
void measureGroup(TGroup& group, const std::vector<std::string>& files) {
    std::printf("\n%s\n", group.name);
    for (const fs::path file : files) {
        const TDensity d = measure(file);
        const std::string name = file.parent_path().filename().string() + "/" + file.filename().string();
        printRow(name, d);
        if (!d.opened) continue;
        group.shares.push_back(d.share());
        if (d.share() >= kEmptyShare) continue;
        if (d.silentShare() > 50.0) group.excused.push_back(name);
        else ++group.empty;
    }
}

std::string groupFigure(const TGroup& group, bool& met) {
    char text[160];
    const double mid = median(group.shares);
    const size_t n = group.shares.size();
    const bool ok = n > 0 && mid >= 20.0 && mid <= 60.0 && group.empty * 10 <= n;
    met = met && ok;
    std::snprintf(text, sizeof text, "%s median %.1f %%, %zu of %zu under 5 %%", group.name, mid, group.empty, n);
    std::printf("%s: median %.1f %% over %zu files, %zu under %.0f %%%s\n", group.name, mid, n, group.empty, kEmptyShare,
                group.excused.empty() ? "" : " (besides the mostly silent ones named below)");
    for (const std::string& name : group.excused) std::printf("  mostly silence, excepted: %s\n", name.c_str());
    return text;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::printf("%-44s  %7s  %9s  %10s  %12s  %11s  %9s  %8s  %6s  %5s\n", "song", "seconds", "snapshots", "wall rings",
                "with blocks", "blocks/ring", "peak band", "silence", "LUFS", "gain");
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) printRow(argv[i], measure(argv[i]));
        return 0;
    }

    const TDensity demo = measure(DEMO_SONG);
    printRow("demo: " + fs::path(DEMO_SONG).filename().string(), demo);
    TGroup moduleGroup("modules"), streamGroup("streams");
    measureGroup(moduleGroup, corpusModules());
    measureGroup(streamGroup, corpusStreams());

    std::printf("\n(with blocks: wall rings with at least one block; peak band: median over the snapshots of the "
                "highest band a block can come from, a block needs more than 0.0075; silence: snapshots with both "
                "peaks under -60 dBFS; gain: in dB, what the song's loudness gave its band values)\n");
    std::printf("demo: %.1f %%\n", demo.share());
    const char* goal = "demo 20-60 %; per group median 20-60 %, at most 1 file in 10 under 5 %";
    bool met = demo.opened && demo.share() >= 20.0 && demo.share() <= 60.0;
    const std::string modulesText = groupFigure(moduleGroup, met);
    const std::string streamsText = groupFigure(streamGroup, met);
    std::printf("goal: %s\n", goal);
    benchSummary("wall density", met, goal, "demo %.1f %%; %s; %s", demo.share(), modulesText.c_str(),
                 streamsText.c_str());
    return demo.opened ? 0 : 1;
}
