// What the benchmarks that count a song's walls share: the wall rings a ride makes of a song's
// snapshots, offered in playing order under the ride's own rules (walls when the level word is a
// multiple of 5 and the two rings before have none; one fine ring to three coarse), each with the
// number of blocks it shows; and the median of a list of figures.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "game/Game.h"
#include "game/RingCargo.h"
#include "game/RingGeometry.h"

// Calls seen(k, blocks) for each snapshot k that makes a wall ring, with the blocks it shows
// above the threshold.
template <typename Seen>
void forEachWallRing(const std::vector<TTrekData>& snapshots, float threshold, Seen seen) {
    bool lastHasWalls = false, beforeLastHasWalls = false;
    for (size_t k = 0; k < snapshots.size(); ++k) {
        const bool walls = ringCargo(snapshots[k].level, !lastHasWalls && !beforeLastHasWalls).walls;
        beforeLastHasWalls = lastHasWalls;
        lastHasWalls = walls;
        if (!walls) continue;
        TRingSegment segments[kRingSegmentsMax];
        const int count = computeRingSegments(segments, snapshots[k].bandValues, 0.0f, k % 4 != 0, false, threshold);
        seen(k, static_cast<size_t>(
                    std::count_if(segments, segments + count, [](const TRingSegment& s) { return s.showBlock; })));
    }
}

// The middle value, or the mean of the two middle ones; 0 for none.
inline double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
