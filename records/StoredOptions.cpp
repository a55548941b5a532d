/*
 * Reads the ride options from Settings.ini's System section and turns them back into the pairs to
 * write. storedRideOptions starts from TRideOptions' defaults, keeps a switch on only for exactly
 * 1, and reads the key and button sets through readSet. readSet keeps a stored number only when it
 * is plain digits and passes that set's check, and falls back to the whole default set when two
 * actions share a value. rideOptionEntries writes the same keys, in decimal.
 */
#include "records/StoredOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "game/KeyNames.h"

namespace {

// Indexed by action, like kActionNames and the controls' arrays, so each key name lines up with
// its action.
const char* const kKeyKeys[kRideActionCount] = {"key_left", "key_right", "key_pause", "key_resume", "key_end"};
const char* const kPadKeys[kRideActionCount] = {"pad_left", "pad_right", "pad_pause", "pad_resume", "pad_end"};

const char* const kActionNames[kRideActionCount] = {"Steer left", "Steer right", "Pause", "Go on",
                                                    "End the ride (paused)"};
// Digits only: a sign, a blank or a trailing letter makes the value broken, not a near miss.
bool storedNumber(const CSettingsFile& settings, const char* key, uint32_t& number) {
    const std::string stored = settings.readSystemString(key, "");
    // Nine digits at most: 999999999 fits in uint32_t, so the strtoul below never overflows. An
    // empty string is what readSystemString gives for a missing key.
    if (stored.empty() || stored.size() > 9) return false;
    if (!std::all_of(stored.begin(), stored.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
        return false;
    number = static_cast<uint32_t>(std::strtoul(stored.c_str(), nullptr, 10));
    return true;
}

template <typename Usable>
void readSet(const CSettingsFile& settings, const char* const (&keys)[kRideActionCount], uint32_t (&set)[kRideActionCount],
             Usable usable) {
    // The set as it comes in holds the defaults, so they are copied before any stored value
    // overwrites them.
    uint32_t defaults[kRideActionCount];
    std::copy(std::begin(set), std::end(set), defaults);
    for (int action = 0; action < kRideActionCount; ++action) {
        uint32_t number = 0;
        if (storedNumber(settings, keys[action], number) && usable(number)) set[action] = number;
    }
    // A value held by more than one action, e.g. key_left and key_right both 30, brings back the
    // whole default set, not just those two entries.
    for (int action = 0; action < kRideActionCount; ++action)
        if (std::count(std::begin(set), std::end(set), set[action]) > 1) {
            std::copy(std::begin(defaults), std::end(defaults), set);
            return;
        }
}

}  // namespace

const char* rideActionName(int action) { return action >= 0 && action < kRideActionCount ? kActionNames[action] : ""; }

// Pass -1 as except to search every action, since no action has that number.
int actionWithKey(const TRideControls& controls, uint32_t key, int except) {
    for (int action = 0; action < kRideActionCount; ++action)
        if (action != except && controls.keys[action] == key) return action;
    return -1;
}

int actionWithPadButton(const TRideControls& controls, uint32_t button, int except) {
    for (int action = 0; action < kRideActionCount; ++action)
        if (action != except && controls.pad[action] == button) return action;
    return -1;
}

TRideOptions storedRideOptions(const CSettingsFile& settings) {
    TRideOptions options;
    // 0, 2 or a broken value all leave the switch off.
    options.starShapes = settings.readSystemInt("star_shapes", 0) == 1;
    options.colourBlindPalette = settings.readSystemInt("colour_blind_palette", 0) == 1;
    options.calmVisuals = settings.readSystemInt("calm_visuals", 0) == 1;
    options.ghost = settings.readSystemInt("ghost", 0) == 1;
    options.level = rideLevelOf(settings.readSystemString("level", "")).value_or(TRideLevel::Standard);
    readSet(settings, kKeyKeys, options.controls.keys, [](uint32_t code) { return scanCodeKeyName(code) != nullptr; });
    readSet(settings, kPadKeys, options.controls.pad, [](uint32_t button) { return button < kEnginePadButtonCount; });
    return options;
}

std::vector<std::pair<const char*, std::string>> rideOptionEntries(const TRideOptions& options) {
    std::vector<std::pair<const char*, std::string>> entries = {
        {"star_shapes", options.starShapes ? "1" : "0"},
        {"colour_blind_palette", options.colourBlindPalette ? "1" : "0"},
        {"calm_visuals", options.calmVisuals ? "1" : "0"},
        {"ghost", options.ghost ? "1" : "0"},
        {"level", rideLevelName(options.level)},
    };
    // Keys after the five fixed entries, then buttons.
    for (int action = 0; action < kRideActionCount; ++action)
        entries.emplace_back(kKeyKeys[action], std::to_string(options.controls.keys[action]));
    for (int action = 0; action < kRideActionCount; ++action)
        entries.emplace_back(kPadKeys[action], std::to_string(options.controls.pad[action]));
    return entries;
}
