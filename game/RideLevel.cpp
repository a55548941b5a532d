#include "game/RideLevel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/Game.h"
#include "game/RingGeometry.h"

namespace {

const char* const kNames[kRideLevelCount] = {"Relaxed", "Standard", "Intense"};

// A ring that could carry walls, as the ride would make it from one snapshot: its loudest band,
// and how many of the tunnel's rings it stands for (three coarse rings to one fine).
struct TCandidate {
    float peak;
    uint32_t weight;
};

constexpr uint32_t kCoarseWeight = 3;
constexpr uint32_t kFineWeight = 1;

// The loudest band value of a coarse ring (bands 2..21) and of a fine one (bands 2..41). A NaN
// band never makes a block, so it is passed over.
void peaksOf(const float* bands, float& coarse, float& fine) {
    float peak = 0.0f;
    for (int band = 2; band < 22; ++band)
        if (bands[band] > peak) peak = bands[band];
    coarse = peak;
    for (int band = 22; band < 42; ++band)
        if (bands[band] > peak) peak = bands[band];
    fine = peak;
}

// The threshold above which the weight of the candidates left is nearest `target`, walking from
// the loudest down; equal peaks stay or go together. The threshold is the loudest peak that goes,
// so every ring that stays is strictly louder than every ring that goes. A group as far from the
// target kept as left goes the level's way: out for fewer blocks, in for more. `sorted` is
// loudest first; `lowest` is what is returned when all of them stay.
float thresholdKeeping(const std::vector<TCandidate>& sorted, double target, bool fewer, float lowest) {
    double kept = 0.0;
    size_t i = 0;
    while (i < sorted.size()) {
        size_t j = i;
        double group = 0.0;
        for (; j < sorted.size() && sorted[j].peak == sorted[i].peak; ++j) group += sorted[j].weight;
        const double keptMiss = std::fabs(kept + group - target), leftMiss = std::fabs(kept - target);
        if (keptMiss > leftMiss || (keptMiss == leftMiss && fewer)) return sorted[i].peak;
        kept += group;
        i = j;
    }
    return lowest;
}

}  // namespace

const char* rideLevelName(TRideLevel level) {
    const auto index = static_cast<size_t>(level);
    return index < kRideLevelCount ? kNames[index] : kNames[static_cast<size_t>(TRideLevel::Standard)];
}

std::optional<TRideLevel> rideLevelOf(std::string_view name) {
    for (TRideLevel level : kRideLevels)
        if (name == rideLevelName(level)) return level;
    return std::nullopt;
}

int32_t rideLevelImmunityTicks(TRideLevel level) {
    switch (level) {
        case TRideLevel::Relaxed: return kRelaxedImmunityTicks;
        case TRideLevel::Intense: return kIntenseImmunityTicks;
        case TRideLevel::Standard: break;
    }
    return 50;
}

float blockThresholdForShare(const TTrekData* snapshots, size_t count, double share, float floor) {
    if (snapshots == nullptr || !(share > 0.0) || share == 1.0) return kBlockThreshold;
    const bool fewer = share < 1.0;

    // Only what could stay matters: for fewer blocks the rings above the usual threshold, for
    // more those above the floor.
    const float least = fewer ? kBlockThreshold : std::min(floor, kBlockThreshold);
    std::vector<TCandidate> candidates;
    double standard = 0.0;  // the weight of the candidate rings that show a block at Standard
    for (size_t k = 0; k < count; ++k) {
        if (snapshots[k].level % 5 != 0) continue;  // never a wall ring
        float coarse = 0.0f, fine = 0.0f;
        peaksOf(snapshots[k].bandValues, coarse, fine);
        for (const TCandidate c : {TCandidate{coarse, kCoarseWeight}, TCandidate{fine, kFineWeight}}) {
            if (!(c.peak > least)) continue;
            candidates.push_back(c);
            if (c.peak > kBlockThreshold) standard += c.weight;
        }
    }
    // A song that shows no block at Standard shows none at any level: there is no music loud
    // enough to say where more of them would stand.
    if (standard == 0.0) return kBlockThreshold;
    std::sort(candidates.begin(), candidates.end(), [](const TCandidate& a, const TCandidate& b) { return a.peak > b.peak; });
    const float found = thresholdKeeping(candidates, standard * share, fewer, least);
    return fewer ? std::max(found, kBlockThreshold) : std::clamp(found, least, kBlockThreshold);
}

float rideLevelBlockThreshold(const TTrekData* snapshots, size_t count, TRideLevel level) {
    switch (level) {
        case TRideLevel::Relaxed: return blockThresholdForShare(snapshots, count, kRelaxedBlockShare, kBlockThreshold);
        case TRideLevel::Intense: return blockThresholdForShare(snapshots, count, kIntenseBlockShare, kIntenseBlockFloor);
        case TRideLevel::Standard: break;
    }
    return kBlockThreshold;
}
