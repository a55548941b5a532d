/*
 * Chooses a ring's cargo from the level: walls on a spaced multiple of 5, otherwise a star on even
 * levels.
 */
#include "game/RingCargo.h"

TRingCargo ringCargo(uint32_t level, bool spaced) {
    TRingCargo cargo;
    if (level % 5 == 0 && spaced) {
        cargo.walls = true;
    } else if (level % 2 == 0) {
        cargo.star = true;
        cargo.starColour = static_cast<uint8_t>(level % 3);
        cargo.starAngle = static_cast<float>(level % 360);
    }
    return cargo;
}
