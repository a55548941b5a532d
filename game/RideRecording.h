// Ours: what a ride leaves behind for the next one to race against: the glider's angle and the
// score at every process tick. Two bytes a tick and eight per score change, so a ride as long
// as the analysis cap (3 hours, about 327 000 ticks) holds well under 1 MB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TRideRecording {
    struct TScoreChange {
        uint32_t tick;  // the entry of angles from which on the score holds
        int32_t score;
        bool operator==(const TScoreChange&) const = default;
    };

    // Entry 0 is the ride before its first tick, entry k the ride after its k-th unpaused tick,
    // so a ride that has run n ticks (frameCounter) compares with entry n.
    std::vector<uint16_t> angles;       // the glider's angle around the tube in 1/65536 of a turn
    std::vector<TScoreChange> scores;   // each change of the score, in tick order; it starts at 0

    // An angle in degrees as stored: brought into [0, 360) first, so -90 and 270, 0 and 360 are
    // one place (as drawn), then rounded to the nearest unit (0.0055 degrees).
    static uint16_t unitsOf(float degrees);
    static float degreesOf(uint16_t units);

    // Appends the next entry.
    void record(float degrees, int32_t score);

    uint32_t tickCount() const { return static_cast<uint32_t>(angles.size()); }
    bool empty() const { return angles.empty(); }
    // The angle of entry tick, in [0, 360); tick must be below tickCount().
    float angleAt(uint32_t tick) const { return degreesOf(angles[tick]); }
    // The score at entry tick; past the last entry the ride's final score.
    int32_t scoreAt(uint32_t tick) const;
    int32_t finalScore() const { return scores.empty() ? 0 : scores.back().score; }
    // What the recording holds on the heap.
    size_t memoryBytes() const {
        return angles.capacity() * sizeof(uint16_t) + scores.capacity() * sizeof(TScoreChange);
    }
    bool operator==(const TRideRecording&) const = default;
};
