// Ours: what a ride's history keeps of it beside the score.
#pragma once

#include <cstdint>

// How a ride that ran came to its end.
enum class TRideFinish : uint8_t {
    SongOver = 0,    // the music ended (or reached the analysis cap)
    PlayerQuit = 1,  // the player ended it on the pause screen
    EndSignal = 2,   // a signal to end (a shutdown, a logout, Ctrl+C)
};

struct TRideStats {
    uint32_t starsCaught = 0;
    uint32_t wallsHit = 0;
    uint32_t longestCombo = 0;  // the highest combo the ride reached (the "x3" it showed)
    TRideFinish finish = TRideFinish::SongOver;
};
