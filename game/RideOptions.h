// The player's choices for the next ride beyond the volumes: how stars and flashes are drawn,
// and which keys and controller buttons do what. Process-wide like the volumes; the launcher's
// Options page sets them before each ride, and a ride takes its own copy when it starts.
// The defaults are the game as it has always been drawn and played.
#pragma once

#include <cstdint>

#include "external/Engine.h"
#include "game/RideLevel.h"

// The five things a player does in a ride, as indices into TRideControls.
enum TRideAction : uint8_t {
    kActionLeft = 0,
    kActionRight = 1,
    kActionPause = 2,
    kActionResume = 3,
    kActionEnd = 4,
};
constexpr int kRideActionCount = 5;

struct TRideControls {
    // PC set-1 scan codes, as the engine's isKeyPressed reads them: Left, Right, Escape, Space, Enter.
    uint32_t keys[kRideActionCount] = {203, 205, 1, 57, 28};
    // Controller buttons (kEnginePad*): d-pad left and right, Start, A, B. The left stick always
    // steers as well, whatever the steering buttons are.
    uint32_t pad[kRideActionCount] = {kEnginePadDpadLeft, kEnginePadDpadRight, kEnginePadStart, kEnginePadA,
                                      kEnginePadB};
};

struct TRideOptions {
    bool starShapes = false;          // each star colour has a silhouette of its own as well
    bool colourBlindPalette = false;  // star colours that stay apart under the common colour blindnesses
    bool calmVisuals = false;         // softer hit flash, lower-contrast tiles, calmer spectrum dots
    bool ghost = false;               // the ghost of the song's best ride and the lead over it
    TRideLevel level = TRideLevel::Standard;  // fewer or more walls, a hit forgiven longer or sooner
    TRideControls controls;
};

TRideOptions& rideOptions();
