/*
 * Turns glider angles into 16-bit units of a turn and back, and appends one angle per tick to a
 * recording. Each appended tick stores its score only when it differs from the last stored change,
 * so `scores` stays in tick order. That order lets `scoreAt` find the change holding at a tick by
 * binary search.
 */
#include "game/RideRecording.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kUnitsPerTurn = 65536.0;
}

uint16_t TRideRecording::unitsOf(float degrees) {
    double turn = std::fmod(static_cast<double>(degrees) / 360.0, 1.0);
    // For example, -90 degrees gives fmod -0.25, which becomes 0.75 (270 degrees). NaN fails both
    // comparisons and becomes 0.
    if (!(turn >= 0.0)) turn = turn < 0.0 ? turn + 1.0 : 0.0;  // below zero, or not a number at all
    const auto units = static_cast<uint32_t>(std::lround(turn * kUnitsPerTurn));
    // A turn just under 1 can round to 65536. The modulo folds that onto 0, the same place as 0
    // degrees.
    return static_cast<uint16_t>(units % 65536u);
}

float TRideRecording::degreesOf(uint16_t units) { return static_cast<float>(units * (360.0 / kUnitsPerTurn)); }

void TRideRecording::record(float degrees, int32_t score) {
    const auto tick = static_cast<uint32_t>(angles.size());
    angles.push_back(unitsOf(degrees));
    if (score != finalScore()) scores.push_back({tick, score});
}

int32_t TRideRecording::scoreAt(uint32_t tick) const {
    const auto after = std::upper_bound(scores.begin(), scores.end(), tick,
                                        [](uint32_t t, const TScoreChange& change) { return t < change.tick; });
    // upper_bound finds the first change after `tick`, so the change before it is the one in
    // force. With none before, the score is still its starting 0.
    return after == scores.begin() ? 0 : std::prev(after)->score;
}
