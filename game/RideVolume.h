// The volumes the next ride plays at, 0..100 each, as the launcher's Options page sets them.
// Process-wide like the ride's history; the ride hands them on before the engine's loop starts:
// the music's to the audio library, the effects' to the engine's mixer (when it has one).
#pragma once

#include <cstdint>

struct TRideVolume {
    uint32_t music = 100;
    uint32_t effects = 100;
};

TRideVolume& rideVolume();
