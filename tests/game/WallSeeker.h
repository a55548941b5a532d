// A player who rides into walls, for the rides the benchmarks and tests drive through the game's
// own process procedure: reads the blocks as the ride draws them (the ride's own threshold) and
// says which arrow key to hold. The hardest a level can be on a player: every block it can
// reach, it meets.
#pragma once

#include <cmath>
#include <cstdint>

#include "game/Game.h"
#include "tests/game/StarChaser.h"

// Where segment j of a wall ring stands, in degrees, as the process procedure's wall check has it.
inline float wallSegmentAngle(const TTrekRing& ring, int j) {
    const int spacing = ring.coarse ? 2 : 1;
    float a = static_cast<float>((static_cast<float>(j) + ring.phase) * static_cast<float>(spacing) * 360.0f * 0.025);
    if (a > 360.0f) a -= 360.0f * std::trunc(a / 360.0f);
    return a;
}

// Steers for the nearest ring ahead with a block the glider can get to in time at 6 degrees a
// tick, and on it for the block needing the shortest turn.
inline uint32_t seekWalls(const CGame& game) {
    const float step = game.speed * 2.0f / 3.0f + 0.1f;
    const TTrekRing* target = nullptr;
    float bestTurn = 0.0f;
    for (const TTrekRing& ring : game.trekRings) {
        const float* walls = game.wallsOf(ring);
        if (walls == nullptr || ring.z >= -3.0f) continue;
        if (target != nullptr && ring.z <= target->z) continue;
        const float ticksLeft = (-3.5f - ring.z) / step;
        bool found = false;
        float shortest = 0.0f;
        for (int j = 0; j < (ring.coarse ? 20 : 40); ++j) {
            if (!(walls[j + 2] > game.blockThreshold)) continue;
            const float turn = turnTo(game, wallSegmentAngle(ring, j));
            if (std::fabs(turn) > 6.0f * ticksLeft + 10.0f) continue;
            if (!found || std::fabs(turn) < std::fabs(shortest)) shortest = turn;
            found = true;
        }
        if (!found) continue;
        target = &ring;
        bestTurn = shortest;
    }
    if (target == nullptr) return 0;
    if (bestTurn > 3.0f) return 205;   // Right
    if (bestTurn < -3.0f) return 203;  // Left
    return 0;
}
