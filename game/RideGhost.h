// Ours: where a ride with the ghost on finds the recording of the song's best ride. The launcher
// sets the finder before such a ride; init asks it once, when the analysis has identified the
// song. Empty, or null from it: the ride has no ghost.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/MusicIdentity.h"
#include "game/RideRecording.h"

using TGhostFinder =
    std::function<std::shared_ptr<const TRideRecording>(const std::string& musicPath, const TMusicIdentity& identity)>;

TGhostFinder& rideGhostFinder();
