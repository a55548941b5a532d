// How often a song puts wall blocks in the player's way. Each song is analysed by the real audio
// library exactly as a ride's init does it; then every snapshot, in playing order, is offered to
// a new ring under the ride's own rules: walls when the level word is a multiple of 5 and the two
// rings before have none, fine and coarse rings taking turns as in the tunnel (one fine, three
// coarse), and a block wherever the ring's band value is above the game's threshold. The figure
// is the share of those wall rings that show at least one block: a wall ring without one is a
// wall the player never sees.
//
//   bench_wall_density             the demo song and every module of the real-file corpus
//   bench_wall_density FILE...     these files instead
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "game/Game.h"
#include "game/MusicAnalysis.h"
#include "game/RingCargo.h"
#include "game/RingGeometry.h"

namespace fs = std::filesystem;

namespace {

// Tracker modules other programs wrote, from the Debian packages njam-data and tecnoballz-data.
const char* const kCorpusFolders[] = {"/usr/share/games/njam", "/usr/share/games/tecnoballz"};
const char* const kModuleExtensions[] = {".mod", ".xm", ".s3m", ".it", ".mtm", ".669", ".med", ".okt", ".stm"};

struct TDensity {
    bool opened = false;
    double seconds = 0.0;  // what the decode channel held
    size_t snapshots = 0;
    size_t wallRings = 0;
    size_t wallRingsWithBlocks = 0;
    size_t blocks = 0;
    float medianPeak = 0.0f;  // of the highest band a block can come from, per snapshot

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
    const uint64_t perSecond = audioSecondsToBytes(channel, 1.0);
    if (perSecond > 0) d.seconds = static_cast<double>(audioPositionBytes(channel, kAudioPositionBytes)) / perSecond;
    audioFreeStream(channel);
    d.snapshots = snapshots.size();

    std::vector<float> peaks;
    bool lastHasWalls = false, beforeLastHasWalls = false;
    for (size_t k = 0; k < snapshots.size(); ++k) {
        const float* bands = snapshots[k].bandValues;
        peaks.push_back(*std::max_element(bands + 2, bands + 2 + kRingSegmentsMax));
        const bool coarse = k % 4 != 0;
        const bool walls = ringCargo(snapshots[k].level, !lastHasWalls && !beforeLastHasWalls).walls;
        beforeLastHasWalls = lastHasWalls;
        lastHasWalls = walls;
        if (!walls) continue;
        TRingSegment segments[kRingSegmentsMax];
        const int count = computeRingSegments(segments, bands, 0.0f, coarse, false);
        const auto shown = static_cast<size_t>(
            std::count_if(segments, segments + count, [](const TRingSegment& s) { return s.showBlock; }));
        ++d.wallRings;
        d.wallRingsWithBlocks += shown > 0 ? 1 : 0;
        d.blocks += shown;
    }
    if (!peaks.empty()) {
        std::nth_element(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(peaks.size() / 2), peaks.end());
        d.medianPeak = peaks[peaks.size() / 2];
    }
    return d;
}

std::vector<fs::path> corpus() {
    std::vector<fs::path> modules;
    for (const char* folder : kCorpusFolders) {
        std::error_code error;
        if (!fs::is_directory(folder, error)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
            std::string extension = entry.path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
            if (entry.is_regular_file() &&
                std::find(std::begin(kModuleExtensions), std::end(kModuleExtensions), extension) != std::end(kModuleExtensions))
                modules.push_back(entry.path());
        }
    }
    std::sort(modules.begin(), modules.end());
    return modules;
}

void printRow(const std::string& name, const TDensity& d) {
    if (!d.opened) {
        std::printf("%-44s  does not open\n", name.c_str());
        return;
    }
    std::printf("%-44s  %7.1f  %9zu  %10zu  %10.1f %%  %11.2f  %9.4f\n", name.c_str(), d.seconds, d.snapshots,
                d.wallRings, d.share(), d.meanBlocks(), d.medianPeak);
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace

int main(int argc, char* argv[]) {
    std::printf("%-44s  %7s  %9s  %10s  %12s  %11s  %9s\n", "song", "seconds", "snapshots", "wall rings",
                "with blocks", "blocks/ring", "peak band");
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) printRow(argv[i], measure(argv[i]));
        return 0;
    }

    const TDensity demo = measure(DEMO_SONG);
    printRow("demo: " + fs::path(DEMO_SONG).filename().string(), demo);
    std::vector<double> shares;
    for (const fs::path& module : corpus()) {
        const TDensity d = measure(module);
        printRow(module.parent_path().filename().string() + "/" + module.filename().string(), d);
        if (d.opened) shares.push_back(d.share());
    }

    const char* goal = "demo 20-60 %, corpus median >= 20 %";
    const bool demoMet = demo.opened && demo.share() >= 20.0 && demo.share() <= 60.0;
    const double corpusMedian = median(shares);
    std::printf("\nwall rings with at least one block: demo %.1f %%, corpus median %.1f %% over %zu modules\n",
                demo.share(), corpusMedian, shares.size());
    std::printf("(peak band: median over the snapshots of the highest band a block can come from; a block needs "
                "more than 0.0075)\ngoal: %s\n",
                goal);
    if (shares.empty()) {
        benchSummary("wall density", demoMet, goal, "demo %.1f %%, no corpus installed", demo.share());
    } else {
        benchSummary("wall density", demoMet && corpusMedian >= 20.0, goal, "demo %.1f %%, corpus median %.1f %% (%zu)",
                     demo.share(), corpusMedian, shares.size());
    }
    return demo.opened ? 0 : 1;
}
