// What a ride draws for the ghost of the best ride this frame: the angle its glider is drawn at
// (GameRender.cpp draws it there), and under the score the lead's text (RideTexts.h) and, once
// the ghost's ride is over, a line that says so (GameOverlay.cpp); and the same for a friend's ride.
#pragma once

#include <optional>

#include "game/Game.h"
#include "game/RideTexts.h"

// The ghost's angle for the frame the ride is at, in [0, 360); none when the option is off, no
// ghost was found, or the ride has gone past the ghost's last entry.
inline std::optional<float> ghostAngleDrawn(const CGame& game) {
    const TRideRecording* ghost = game.ghostInRide();
    if (ghost == nullptr || game.frameCounter >= ghost->tickCount()) return std::nullopt;
    return ghost->angleAt(game.frameCounter);
}

// The ride has a ghost and has gone past its last entry: its glider is gone (a best ride that
// was quit early, or one the song outlasts now) and the lead is against its final score.
inline bool ghostRideOver(const CGame& game) {
    const TRideRecording* ghost = game.ghostInRide();
    return ghost != nullptr && game.frameCounter >= ghost->tickCount();
}

// The friend's ride the same way: the angle its glider is drawn at this frame, none without a
// friend's ride or once the ride has gone past its last entry (then its glider, and its name, are
// gone and its lead is against its final score).
inline std::optional<float> rivalAngleDrawn(const CGame& game) {
    const TRivalGhost* rival = game.rivalInRide();
    if (rival == nullptr || game.frameCounter >= rival->recording.tickCount()) return std::nullopt;
    return rival->recording.angleAt(game.frameCounter);
}

inline bool rivalRideOver(const CGame& game) {
    const TRivalGhost* rival = game.rivalInRide();
    return rival != nullptr && game.frameCounter >= rival->recording.tickCount();
}
