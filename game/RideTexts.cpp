#include "game/RideTexts.h"

#include <algorithm>
#include <cmath>

#include "game/KeyNames.h"
#include "game/MusicAnalysis.h"

namespace {

constexpr uint32_t kEscapeKey = 0x01;
constexpr uint32_t kDefaultLeftKey = 0xCB;
constexpr uint32_t kDefaultRightKey = 0xCD;

std::string quoted(const char* name) { return std::string("\"") + (name != nullptr ? name : "?") + "\""; }

// "A", "A" or "B", "A", "B" or "C": each name once, in the order given.
std::string eitherOf(const std::vector<const char*>& names) {
    std::vector<std::string> unique;
    for (const char* name : names)
        if (name != nullptr && std::find(unique.begin(), unique.end(), name) == unique.end()) unique.emplace_back(name);
    std::string text;
    for (size_t i = 0; i < unique.size(); ++i) {
        if (i > 0) text += i + 1 == unique.size() ? " or " : ", ";
        text += quoted(unique[i].c_str());
    }
    return text;
}

std::string pressToText(const TRideControls& controls, TRideAction action, bool controllerInUse, const char* what) {
    std::vector<const char*> names = {scanCodeKeyName(controls.keys[action])};
    if (controllerInUse) names.push_back(padButtonKeyName(controls.pad[action]));
    return "Press " + eitherOf(names) + " to " + what + ".";
}

}  // namespace

std::string pauseQuitText(const TRideControls& controls, bool controllerInUse) {
    return pressToText(controls, kActionEnd, controllerInUse, "quit");
}

std::string pauseContinueText(const TRideControls& controls, bool controllerInUse) {
    return pressToText(controls, kActionResume, controllerInUse, "continue");
}

std::string rideHelpText(const TRideOptions& options) {
    const TRideControls& controls = options.controls;
    const bool arrows = controls.keys[kActionLeft] == kDefaultLeftKey && controls.keys[kActionRight] == kDefaultRightKey;
    const std::string steering =
        arrows ? "Use Arrow keys to move."
               : "Use " + quoted(scanCodeKeyName(controls.keys[kActionLeft])) + " and " +
                     quoted(scanCodeKeyName(controls.keys[kActionRight])) + " keys to move.";
    const std::string stars = options.colourBlindPalette ? "Collect vermilion, sky blue and deep blue stars."
                                                         : "Collect red, green and blue stars.";
    const std::string pause = controls.keys[kActionPause] == kEscapeKey
                                  ? "Press ESC to pause game."
                                  : "Press " + quoted(scanCodeKeyName(controls.keys[kActionPause])) + " to pause game.";
    return steering + "\n" + stars +
           "\n"
           "Avoid collisions with other objects.\n"
           "Collect as many stars of one color at once as possible to make a combo.\n" +
           pause;
}

std::vector<std::string> loadingTexts(const TRideControls& controls, bool controllerInUse, bool longerThanCap) {
    // Escape, Start and B stop the loading frame whatever they are bound to; the pause key and
    // the pause and end buttons do as well.
    std::vector<const char*> stops = {scanCodeKeyName(kEscapeKey), scanCodeKeyName(controls.keys[kActionPause])};
    if (controllerInUse)
        for (uint32_t button : {kEnginePadStart, kEnginePadB, controls.pad[kActionPause], controls.pad[kActionEnd]})
            stops.push_back(padButtonKeyName(button));
    std::vector<std::string> lines = {"Analysing the music", "Press " + eitherOf(stops) + " to cancel."};
    if (longerThanCap) {
        const long hours = std::lround(kAnalysisCapSeconds / 3600.0);
        lines.push_back("Only the first " + std::to_string(hours) + " hours will be ridden.");
    }
    return lines;
}

std::string leadText(int64_t lead) { return lead > 0 ? "+" + std::to_string(lead) : std::to_string(lead); }
