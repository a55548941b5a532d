// A player after combos, for the rides the tests drive through the game's own process
// procedure: reads the ride as the screen shows it and says which arrow key to hold.
#pragma once

#include <cmath>
#include <cstdint>

#include "game/Game.h"

// Degrees from the glider to an angle, the shortest way round.
inline float turnTo(const CGame& game, float angle) {
    float turn = angle - game.playerAngle;
    if (turn > 180.0f) turn -= 360.0f;
    if (turn < -180.0f) turn += 360.0f;
    return turn;
}

// Steers as a player after combos would: for the nearest star still ahead in the colour of the
// run, if the glider can get there in time at 6 degrees a tick, and otherwise for the nearest.
inline uint32_t chaseStars(const CGame& game) {
    const float step = game.speed * 2.0f / 3.0f + 0.1f;
    const TTrekRing* nearest = nullptr;
    const TTrekRing* sameColour = nullptr;
    for (const TTrekRing& ring : game.trekRings) {
        if (!ring.hasStar || ring.z >= -3.0f) continue;
        const float ticksLeft = (-3.5f - ring.z) / step;
        if (std::fabs(turnTo(game, ring.starAngle)) > 6.0f * ticksLeft + 10.0f) continue;
        if (nearest == nullptr || ring.z > nearest->z) nearest = &ring;
        if (ring.starColour == game.comboColour && (sameColour == nullptr || ring.z > sameColour->z)) sameColour = &ring;
    }
    const TTrekRing* target = sameColour != nullptr ? sameColour : nearest;
    if (target == nullptr) return 0;
    const float turn = turnTo(game, target->starAngle);
    if (turn > 3.0f) return 205;  // Right
    if (turn < -3.0f) return 203;  // Left
    return 0;
}
