// What a new ring at the far end of the tunnel carries, decided by the level word of the
// snapshot the playback has reached. Shared by the process procedure and the wall-density
// benchmark, so the benchmark counts exactly the rings a ride makes.
#pragma once

#include <cstdint>

struct TRingCargo {
    bool walls = false;      // the ring takes the snapshot's bands as wall blocks
    bool star = false;
    uint8_t starColour = 0;  // 0 red, 1 green, 2 blue
    float starAngle = 0.0f;  // degrees
};

// Walls when the level is a multiple of 5 and the two rings made just before carry none
// (`spaced`); otherwise a star when the level is even, in colour level % 3 at level % 360 degrees.
TRingCargo ringCargo(uint32_t level, bool spaced);
