// What the ride levels do to a song. Each song of the real-file corpus is analysed by the real
// audio library as a ride's init does it; each level's block threshold is worked out from its
// snapshots, and every snapshot is offered to a new ring under the ride's own rules (as
// bench_wall_density does): the share of wall rings that show at least one block, at each level.
// Then players ride three corpus songs through the real game at each level, a wall seeker and a
// hands-off player, and their hits per minute are counted. Last, what working out the threshold
// costs at the 3-hour cap, next to the analysis.
//
// The rides follow a decode channel of the song that the bench moves on before each tick (one
// level reading, and the tick's own spectrum fetch: one snapshot's spacing of music a tick), as
// bench_ghost_replay does, so the figures do not depend on the machine's speed. A minute is a
// minute of the song: the seconds the channel was moved through, over 60.
//
//   bench_ride_levels                          all of it
//   bench_ride_levels --immunity RELAXED INTENSE  all of it, the rides with these ticks of immunity
//   bench_ride_levels FILE...                  the thresholds and shares of these files only
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "bench/game/HeardRide.h"
#include "bench/game/WallRings.h"
#include "game/Game.h"
#include "game/MusicAnalysis.h"
#include "game/RideHistory.h"
#include "game/RideLevel.h"
#include "game/RingCargo.h"
#include "game/RingGeometry.h"
#include "tests/audio/RealFileCorpus.h"
#include "tests/fakes/EngineRecord.h"
#include "tests/game/WallSeeker.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRelaxed = 0, kStandard = 1, kIntense = 2;
constexpr uint32_t kEnoughTicks = 200000;
// Floors Intense could have, to show what the chosen one costs.
constexpr float kFloors[3] = {0.003f, 0.004f, 0.005f};

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

struct TSong {
    std::string name;
    bool opened = false;
    double seconds = 0.0;
    double analysisMs = 0.0;
    double thresholdMs = 0.0;  // Relaxed and Intense together
    float threshold[kRideLevelCount] = {};
    float unflooredIntense = 0.0f;  // where Intense would go without its floor
    double intenseAtFloor[3] = {};  // Intense's share of wall rings with a block at kFloors
    size_t wallRings = 0;
    size_t withBlocks[kRideLevelCount] = {};
    size_t blocks[kRideLevelCount] = {};

    double share(int level) const {
        return wallRings == 0 ? 0.0 : 100.0 * static_cast<double>(withBlocks[level]) / static_cast<double>(wallRings);
    }
    bool inOrder() const {
        return withBlocks[kRelaxed] <= withBlocks[kStandard] && withBlocks[kStandard] <= withBlocks[kIntense];
    }
};

// The wall rings a ride makes of these snapshots, as bench_wall_density counts them, under each
// level's threshold.
void countWallRings(TSong& song, const std::vector<TTrekData>& snapshots) {
    for (int level = 0; level < kRideLevelCount; ++level)
        forEachWallRing(snapshots, song.threshold[level], [&](size_t, size_t shown) {
            if (level == 0) ++song.wallRings;
            song.withBlocks[level] += shown > 0 ? 1 : 0;
            song.blocks[level] += shown;
        });
}

TSong measure(const fs::path& file) {
    TSong song;
    song.name = file.parent_path().filename().string() + "/" + file.filename().string();
    const AudioHandle channel = openMusic(file.string(), kAudioDecodeOnly, kAudioDecodeOnly);
    if (channel == 0) return song;
    song.opened = true;
    std::vector<TTrekData> snapshots;
    const Clock::time_point analysing = Clock::now();
    analyseMusic(snapshots, channel, audioSecondsToBytes(channel, 0.033));
    song.analysisMs = msSince(analysing);
    const uint64_t perSecond = audioSecondsToBytes(channel, 1.0);
    if (perSecond > 0)
        song.seconds = static_cast<double>(audioPositionBytes(channel, kAudioPositionBytes)) / static_cast<double>(perSecond);
    audioFreeStream(channel);

    const Clock::time_point working = Clock::now();
    for (TRideLevel level : kRideLevels)
        song.threshold[static_cast<int>(level)] = rideLevelBlockThreshold(snapshots.data(), snapshots.size(), level);
    song.thresholdMs = msSince(working);
    song.unflooredIntense = blockThresholdForShare(snapshots.data(), snapshots.size(), kIntenseBlockShare, 0.0f);
    for (int f = 0; f < 3; ++f) {
        TSong other = song;
        other.threshold[kIntense] = blockThresholdForShare(snapshots.data(), snapshots.size(), kIntenseBlockShare, kFloors[f]);
        countWallRings(other, snapshots);
        song.intenseAtFloor[f] = other.share(kIntense);
    }
    countWallRings(song, snapshots);
    return song;
}

void printHeader() {
    std::printf("%-40s %7s  %-24s %8s  %-22s %-8s %8s\n", "song", "seconds", "blocks above (R / S / I)", "I unfloored",
                "wall rings with a block", "R / I of S", "cost");
}

void printRow(const TSong& s) {
    if (!s.opened) {
        std::printf("%-40s does not open\n", s.name.c_str());
        return;
    }
    const double standard = s.share(kStandard);
    std::printf("%-40s %7.1f  %.4f / %.4f / %.4f  %8.4f  %5.1f / %5.1f / %5.1f %%  ", s.name.c_str(), s.seconds,
                s.threshold[kRelaxed], s.threshold[kStandard], s.threshold[kIntense], s.unflooredIntense,
                s.share(kRelaxed), standard, s.share(kIntense));
    if (standard > 0.0)
        std::printf("%3.0f / %3.0f %%", 100.0 * s.share(kRelaxed) / standard, 100.0 * s.share(kIntense) / standard);
    else
        std::printf("    -     ");
    std::printf("  %5.2f ms%s\n", s.thresholdMs, s.inOrder() ? "" : "  OUT OF ORDER");
}

// Snapshots as loud as music at the 3-hour cap: band values spread over a few decades around
// the block threshold, a level word of any value. Only the threshold's own cost is timed here.
double capCostMs(size_t count) {
    std::mt19937 random(7);
    std::lognormal_distribution<float> band(std::log(0.004f), 1.2f);
    std::vector<TTrekData> snapshots(count);
    for (TTrekData& s : snapshots) {
        for (float& v : s.bandValues) v = band(random);
        s.level = random();
    }
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        const Clock::time_point start = Clock::now();
        volatile float sink = rideLevelBlockThreshold(snapshots.data(), snapshots.size(), TRideLevel::Relaxed) +
                              rideLevelBlockThreshold(snapshots.data(), snapshots.size(), TRideLevel::Intense);
        (void)sink;
        times.push_back(msSince(start));
    }
    return median(times);
}

struct TRide {
    uint32_t hits = 0;
    uint32_t ticks = 0;
    double seconds = 0.0;  // of the song, moved through
    double perMinute() const { return seconds > 0.0 ? hits / (seconds / 60.0) : 0.0; }
};

// One ride of the song at a level; steer says which key to hold for the coming tick (0: none).
// Ticks of immunity the rides take instead of the level's own (0: the level's), to try others.
int32_t immunityTried[kRideLevelCount] = {};

TRide ride(const std::string& song, TRideLevel level, const std::function<uint32_t(const CGame&)>& steer) {
    rideOptions() = TRideOptions{};
    rideOptions().level = level;
    THeardRide how;
    how.steer = steer;
    how.ticks = kEnoughTicks;
    how.started = [level](CGame& game) {
        if (const int32_t tried = immunityTried[static_cast<int>(level)]; tried > 0) game.immunityTicks = tried;
    };
    const std::unique_ptr<CGame> game = rideHearing(song, "bench_ride_levels", how);
    rideOptions() = TRideOptions{};
    TRide result;
    result.hits = game->stats.wallsHit;
    result.ticks = game->frameCounter;
    result.seconds = how.heardSeconds();
    return result;
}

// The three songs the players ride: a dense one, a medium one and a sparse one of the corpus (by
// their share of wall rings with a block at Standard: 69, 46 and 25 %), modules and a stream, each
// about 5 minutes long: a hands-off player meets few walls, and shorter songs give too few to count.
const char* const kRiddenSongs[] = {"/fridge-in-space_from_reg-zbb.mod", "/frozen-mainzik-1p.ogg", "/mon-lapin_reg-zbb.mod"};

}  // namespace

int main(int argc, char* argv[]) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (argc == 4 && std::string(argv[1]) == "--immunity") {
        immunityTried[kRelaxed] = std::atoi(argv[2]);
        immunityTried[kIntense] = std::atoi(argv[3]);
        std::printf("immunity tried: Relaxed %d, Intense %d ticks\n", immunityTried[kRelaxed], immunityTried[kIntense]);
        argc = 1;
    }
    printHeader();
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) printRow(measure(argv[i]));
        return 0;
    }

    // The corpus: thresholds and shares.
    std::vector<std::string> files = corpusModules();
    for (const std::string& stream : corpusStreams()) files.push_back(stream);
    std::vector<TSong> songs;
    std::vector<double> atFloor[3], relaxedBlocks, intenseBlocks;
    std::vector<double> shares[kRideLevelCount], relaxedOfStandard, intenseOfStandard, intenseThresholds, unfloored;
    size_t inOrder = 0, withWalls = 0;
    double analysisMs = 0.0, musicSeconds = 0.0, thresholdMs = 0.0;
    for (const std::string& file : files) {
        const TSong s = measure(file);
        printRow(s);
        if (!s.opened) continue;
        songs.push_back(s);
        for (int level = 0; level < kRideLevelCount; ++level) shares[level].push_back(s.share(level));
        for (int f = 0; f < 3; ++f) atFloor[f].push_back(s.intenseAtFloor[f]);
        inOrder += s.inOrder() ? 1 : 0;
        analysisMs += s.analysisMs;
        musicSeconds += s.seconds;
        thresholdMs += s.thresholdMs;
        if (s.share(kStandard) > 0.0) {
            ++withWalls;
            relaxedOfStandard.push_back(s.share(kRelaxed) / s.share(kStandard));
            intenseOfStandard.push_back(s.share(kIntense) / s.share(kStandard));
            intenseThresholds.push_back(s.threshold[kIntense]);
            if (s.blocks[kStandard] > 0) {
                relaxedBlocks.push_back(static_cast<double>(s.blocks[kRelaxed]) / s.blocks[kStandard]);
                intenseBlocks.push_back(static_cast<double>(s.blocks[kIntense]) / s.blocks[kStandard]);
            }
            unfloored.push_back(s.unflooredIntense);
        }
    }
    const double medianShare[kRideLevelCount] = {median(shares[kRelaxed]), median(shares[kStandard]),
                                                 median(shares[kIntense])};
    const double relaxedRatio = medianShare[kStandard] > 0.0 ? medianShare[kRelaxed] / medianShare[kStandard] : 0.0;
    const double intenseRatio = medianShare[kStandard] > 0.0 ? medianShare[kIntense] / medianShare[kStandard] : 0.0;
    std::printf("\n%zu songs (%zu with blocks at Standard); median share of wall rings with a block: Relaxed %.1f %%, "
                "Standard %.1f %%, Intense %.1f %%\n",
                songs.size(), withWalls, medianShare[kRelaxed], medianShare[kStandard], medianShare[kIntense]);
    std::printf("of Standard's, the medians: Relaxed %.0f %%, Intense %.0f %%; per song (median): Relaxed %.0f %%, "
                "Intense %.0f %%\n",
                100.0 * relaxedRatio, 100.0 * intenseRatio, 100.0 * median(relaxedOfStandard),
                100.0 * median(intenseOfStandard));
    if (!unfloored.empty())
        std::printf("Intense's threshold without the floor: lowest %.4f, median %.4f, highest %.4f (floor %.4f: a block "
                    "at least %.2f units into the tube of radius 3)\n",
                    *std::min_element(unfloored.begin(), unfloored.end()), median(unfloored),
                    *std::max_element(unfloored.begin(), unfloored.end()), kIntenseBlockFloor,
                    75.0 * kIntenseBlockFloor);
    std::printf("Intense's median share with a floor of");
    for (int f = 0; f < 3; ++f)
        std::printf(" %.4f: %.1f %% (%.0f %% of Standard's)%s", kFloors[f], median(atFloor[f]),
                    medianShare[kStandard] > 0.0 ? 100.0 * median(atFloor[f]) / medianShare[kStandard] : 0.0,
                    f < 2 ? ";" : "\n");
    std::printf("blocks (segments shown) of Standard's, per song (median): Relaxed %.0f %%, Intense %.0f %%\n",
                100.0 * median(relaxedBlocks), 100.0 * median(intenseBlocks));
    std::printf("songs in level order: %zu of %zu\n", inOrder, songs.size());

    // What the threshold costs: over the corpus, and at the 3-hour cap next to the analysis
    // such a song would take at the corpus's pace.
    constexpr size_t kCapSnapshots = 327274;
    const double capMs = capCostMs(kCapSnapshots);
    const double capAnalysisMs = musicSeconds > 0.0 ? analysisMs / musicSeconds * kAnalysisCapSeconds : 0.0;
    std::printf("cost: %.1f ms for the corpus's thresholds against %.0f ms of analysis; at the 3-hour cap (%zu "
                "snapshots) %.1f ms for Relaxed and Intense, the analysis about %.0f s (%.4f %%)\n",
                thresholdMs, analysisMs, kCapSnapshots, capMs, capAnalysisMs / 1000.0,
                capAnalysisMs > 0.0 ? 100.0 * capMs / capAnalysisMs : 0.0);

    // The players: the wall seeker, and hands-off players. One who never touches a key rides at
    // the start's 270 degrees all song long and meets few walls (a handful a song), too few to
    // tell half from two thirds; so the hands-off figure pools him with three more who steer to
    // 0, 90 or 180 degrees at the start and then let go.
    struct TPlayer {
        const char* name;
        std::function<uint32_t(const CGame&)> steer;
        bool handsOff;
    };
    const auto parkAt = [](float angle) {
        return [angle](const CGame& game) -> uint32_t {
            if (game.frameCounter > 60) return 0;  // 180 degrees at 6 a tick is 30 ticks
            const float turn = turnTo(game, angle);
            return turn > 3.0f ? 205 : turn < -3.0f ? 203 : 0;
        };
    };
    const TPlayer players[] = {{"seeker", seekWalls, false},
                               {"hands off", nullptr, true},
                               {"hands off at 0", parkAt(0.0f), true},
                               {"hands off at 90", parkAt(90.0f), true},
                               {"hands off at 180", parkAt(180.0f), true}};
    std::printf("\nhits per minute of song (hits)           %-14s %-14s %-14s\n", "Relaxed", "Standard", "Intense");
    const THeardRideFolder folder("bench_ride_levels");
    // Hits and minutes at each level: the seeker, the hands-off player at 270, all four hands-off.
    double hits[3][kRideLevelCount] = {}, minutes[3][kRideLevelCount] = {};
    size_t ridden = 0;
    for (const char* wanted : kRiddenSongs) {
        const auto found = std::find_if(files.begin(), files.end(), [&](const std::string& f) {
            return f.size() >= std::string(wanted).size() && f.compare(f.size() - std::string(wanted).size(),
                                                                       std::string::npos, wanted) == 0;
        });
        if (found == files.end()) {
            std::printf("%s: not in the corpus\n", wanted);
            continue;
        }
        ++ridden;
        for (const TPlayer& player : players) {
            TRide rides[kRideLevelCount];
            for (TRideLevel level : kRideLevels) rides[static_cast<int>(level)] = ride(*found, level, player.steer);
            std::printf("%-40s ", (std::string(wanted).substr(1) + ", " + player.name).c_str());
            for (const TRide& r : rides) std::printf("%5.2f (%3u)    ", r.perMinute(), r.hits);
            std::printf("%u ticks, %.1f s\n", rides[kStandard].ticks, rides[kStandard].seconds);
            for (int level = 0; level < kRideLevelCount; ++level) {
                const int group = !player.handsOff ? 0 : 2;
                for (int g : {group, player.steer == nullptr ? 1 : -1}) {
                    if (g < 0) continue;
                    hits[g][level] += rides[level].hits;
                    minutes[g][level] += rides[level].seconds / 60.0;
                }
            }
        }
    }
    const auto perMinute = [&](int group, int level) {
        return minutes[group][level] > 0.0 ? hits[group][level] / minutes[group][level] : 0.0;
    };
    const auto ofStandard = [&](int group, int level) {
        return perMinute(group, kStandard) > 0.0 ? perMinute(group, level) / perMinute(group, kStandard) : 0.0;
    };
    const char* const groups[3] = {"wall seeker", "hands off at 270", "hands off, four places"};
    for (int g = 0; g < 3; ++g)
        std::printf("%-24s %5.2f / %5.2f / %5.2f hits a minute (%.0f / %.0f / %.0f hits): Relaxed %.0f %%, Intense "
                    "%.0f %% of Standard's\n",
                    groups[g], perMinute(g, kRelaxed), perMinute(g, kStandard), perMinute(g, kIntense), hits[g][kRelaxed],
                    hits[g][kStandard], hits[g][kIntense], 100.0 * ofStandard(g, kRelaxed), 100.0 * ofStandard(g, kIntense));
    const double seekerRatio = ofStandard(0, kRelaxed), handsOffRatio = ofStandard(2, kRelaxed);

    const bool sharesMet = relaxedRatio >= 0.40 && relaxedRatio <= 0.60 && intenseRatio >= 1.40 && intenseRatio <= 1.70;
    benchSummary("ride levels: wall rings with a block, Relaxed / Intense of Standard (median)", sharesMet,
                 "Relaxed 40-60 %, Intense 140-170 %", "%.0f %% / %.0f %% (%.1f / %.1f / %.1f %%)", 100.0 * relaxedRatio,
                 100.0 * intenseRatio, medianShare[kRelaxed], medianShare[kStandard], medianShare[kIntense]);
    const bool orderMet = !songs.empty() && inOrder == songs.size();
    benchSummary("ride levels: songs in level order", orderMet, "every song", "%zu of %zu", inOrder, songs.size());
    const bool hitsMet = ridden > 0 && hits[0][kStandard] > 0.0 && hits[2][kStandard] > 0.0 && seekerRatio <= 0.5 &&
                         handsOffRatio <= 0.5;
    benchSummary("ride levels: hits per minute, Relaxed / Standard (wall seeker, hands off)", hitsMet,
                 "at most 50 % each", "%.0f %% / %.0f %% (%zu songs)", 100.0 * seekerRatio, 100.0 * handsOffRatio,
                 ridden);
    const bool costMet = capAnalysisMs > 0.0 && capMs < capAnalysisMs * 0.01;
    benchSummary("ride levels: threshold at the 3-hour cap", costMet, "under 1 % of the analysis",
                 "%.1f ms (%.4f %% of the analysis)", capMs, capAnalysisMs > 0.0 ? 100.0 * capMs / capAnalysisMs : 0.0);
    return sharesMet && orderMet && hitsMet && costMet ? 0 : 1;
}
