// The texts that tell the player which key does what: the pause screen's, the Options page's
// help and the loading frame's. They name the keys (and, with a controller in use, the buttons)
// the player bound; with the default keys and no controller they are the game's texts as they
// always were, word for word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/RideOptions.h"

// `Press "Enter" to quit.`, `Press "Q" or "B" to quit.`...
std::string pauseQuitText(const TRideControls& controls, bool controllerInUse);
// `Press "Space" to continue.`, `Press "R" or "A" to continue.`...
std::string pauseContinueText(const TRideControls& controls, bool controllerInUse);

// The Options page's five lines of help, joined by newlines: the steering and pause keys as
// bound, and the star colours of the palette in use.
std::string rideHelpText(const TRideOptions& options);

// The lines under the loading frame's bar: what is going on, what stops it (Escape and the
// bound pause key; Start, B and the bound pause and end buttons with a controller in use), and
// for a song longer than the analysis reads, that only its beginning will be ridden.
std::vector<std::string> loadingTexts(const TRideControls& controls, bool controllerInUse, bool longerThanCap);

// The lead over the ghost of the best ride: "+350", "-200", and "0" for a tie. The sign always
// says who is ahead, whatever the colour it is drawn in.
std::string leadText(int64_t lead);
// Under the lead once the ghost's glider is gone, so the player knows why.
inline constexpr const char* kGhostEndedText = "Ghost's ride ended";

// A friend's name as the ride shows it: characters the ride's font has no glyph for (it has
// printable ASCII and Latin-1), control characters and bytes that are no UTF-8 each become '?',
// and a name of more than 16 characters keeps its first 16 and ends in "...". A name that is
// empty, or only spaces, shows as "Friend".
std::string rivalNameShown(const std::string& name);
// The lead over a friend's ride, on the line under the ghost's lead: "Ann: +350", "Ann: -200".
std::string rivalLeadText(const std::string& name, int64_t lead);
