// Ours: a friend's ride to race (a ride file the player opened), drawn beside the player as a
// second ghost with the friend's name under it, and a second lead line under the score. The
// launcher sets the finder before a ride of a song that has a rival; init asks it once, when the
// analysis has identified the song. Empty, or null from it: the ride has no rival.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/MusicIdentity.h"
#include "game/RideRecording.h"

struct TRivalGhost {
    TRideRecording recording;
    std::string name;  // the rider's name, as the ride file gave it
};

using TRivalFinder =
    std::function<std::shared_ptr<const TRivalGhost>(const std::string& musicPath, const TMusicIdentity& identity)>;

TRivalFinder& rideRivalFinder();
