// Where the glider sits: on the tube wall at playerAngle, around a tunnel centre smoothed over
// the last 25 frames so the glider glides along the bends instead of jumping from ring to ring.
#pragma once

#include "game/Game.h"
#include "game/RideHistory.h"

struct TGliderPlacement {
    float x, y, z;  // the translation of the glider
    float centreX, centreY;  // the smoothed tunnel centre it sits around
};

// Records this frame's tunnel centre in the history (and moves its cursor on), then gives the
// placement from the mean of the last 25 centres, this one included.
TGliderPlacement placeGlider(const CGame& game, TRideHistory& history);

// The same centre and depth with the glider at another angle: where the ghost rides this frame.
TGliderPlacement placeGliderAt(const TGliderPlacement& placement, float degrees);
