// Rides for the ghost file's tests and its writer process: a seeded player who holds a key (or
// none) for a few ticks at a time, 6 degrees a tick as the ride steers, with the score moving now
// and then. The same seed gives the same ride, so a test can tell which ride a file holds.
#pragma once

#include <cstdint>
#include <random>

#include "game/RideRecording.h"

inline TRideRecording scriptedRide(uint32_t seed, uint32_t ticks) {
    std::mt19937 random(seed);
    TRideRecording ride;
    float angle = static_cast<float>(random() % 60) * 6.0f;
    int32_t score = 0;
    int direction = 0;
    uint32_t held = 0;
    for (uint32_t tick = 0; tick < ticks; ++tick) {
        if (held == 0) {
            held = 3 + random() % 38;
            direction = static_cast<int>(random() % 3) - 1;
        }
        --held;
        if (tick > 0) angle += 6.0f * static_cast<float>(direction);
        if (angle < 0.0f) angle += 360.0f;
        if (angle > 360.0f) angle -= 360.0f;
        if (random() % 45 == 0) score += static_cast<int32_t>(random() % 600) - 100;
        ride.record(angle, score);
    }
    return ride;
}

// The writer process's ride of round `round`: its final score is the round, so a test that finds
// it in a file knows which it is and can make it again to compare.
inline TRideRecording writerRide(int32_t round) {
    TRideRecording ride = scriptedRide(static_cast<uint32_t>(round), 1000 + static_cast<uint32_t>(round) * 37 % 4000);
    ride.record(ride.angleAt(ride.tickCount() - 1), round);
    return ride;
}
