// The ride options in Settings.ini, section System: four switches ("star_shapes",
// "colour_blind_palette", "calm_visuals", "ghost", "1" or "0"), the level ("level", its name:
// "Relaxed", "Standard" or "Intense") and, for each of the five actions, a key ("key_left"... as
// a PC set-1 scan code) and a controller button ("pad_left"... as kEnginePad*), both in decimal.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "game/RideOptions.h"
#include "records/SettingsFile.h"

// What the dialog and the messages call each action, in TRideAction order; empty for a number
// that is no action.
const char* rideActionName(int action);

// The action other than `except` that already has this key or button, or -1.
int actionWithKey(const TRideControls& controls, uint32_t key, int except);
int actionWithPadButton(const TRideControls& controls, uint32_t button, int except);

// The stored options. A value that is no number, out of range, a key the engine does not know or
// a button it does not have is that value's default; a set of keys (or of buttons) in which two
// actions share one then falls back to the default set as a whole. A level that is not one of
// the three names exactly is Standard.
TRideOptions storedRideOptions(const CSettingsFile& settings);
// The keys and values to store, in the order they are written.
std::vector<std::pair<const char*, std::string>> rideOptionEntries(const TRideOptions& options);
