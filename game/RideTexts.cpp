/*
 * Builds the texts that name the player's bound keys and buttons: it looks up their names and
 * quotes them, dropping missing names and repeats, into lists like "A", "B" or "C". It also cleans
 * a rival's name by decoding its UTF-8 one character at a time. Only characters the ride's font
 * can draw are kept.
 */
#include "game/RideTexts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/KeyNames.h"
#include "game/MusicAnalysis.h"

namespace {

// These match the set-1 defaults in TRideControls (1, 203, 205). The help text keeps its original
// wording only while the keys are these.
constexpr uint32_t kEscapeKey = 0x01;
constexpr uint32_t kDefaultLeftKey = 0xCB;
constexpr uint32_t kDefaultRightKey = 0xCD;

// A code with no name still shows, as "?" in quotes.
std::string quoted(const char* name) { return std::string("\"") + (name != nullptr ? name : "?") + "\""; }

// "A", "A" or "B", "A", "B" or "C": each name once, in the order given.
std::string eitherOf(const std::vector<const char*>& names) {
    std::vector<std::string> unique;
    for (const char* name : names)
        if (name != nullptr && std::find(unique.begin(), unique.end(), name) == unique.end()) unique.emplace_back(name);
    std::string text;
    for (size_t i = 0; i < unique.size(); ++i) {
        // With three names, i=1 adds ", " and i=2 adds " or ", giving "A", "B" or "C".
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
    // The "Arrow keys" wording is used only when both steering keys are the defaults. Rebinding
    // either one names both keys.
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
        // 10800 / 3600 gives 3, so the line reads "Only the first 3 hours will be ridden."
        const long hours = std::lround(kAnalysisCapSeconds / 3600.0);
        lines.push_back("Only the first " + std::to_string(hours) + " hours will be ridden.");
    }
    return lines;
}

// Zero gets no sign, and to_string already puts the minus on a negative lead.
std::string leadText(int64_t lead) { return lead > 0 ? "+" + std::to_string(lead) : std::to_string(lead); }

namespace {

// The code point of the UTF-8 sequence at text[at] and its length in bytes; length 0 when the
// bytes there are no such sequence (overlong, a surrogate, cut short or beyond U+10FFFF).
std::pair<uint32_t, size_t> utf8At(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    // C0 and C1 could only start overlong two-byte forms, and 80..BF are continuation bytes. Both,
    // like F5 and above, give length 0.
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || at + length > text.size()) return {0, 0};
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // Overlong three- and four-byte forms are caught here. For example, E0 80 80 decodes to 0,
    // which is below 0x800 and is rejected.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

// The font the ride draws with (tools/make_font.cpp) has glyphs for these and no others.
bool fontHasGlyph(uint32_t code) { return (code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF); }

}  // namespace

std::string rivalNameShown(const std::string& name) {
    constexpr size_t kMaxCharacters = 16;
    std::string shown;
    size_t characters = 0;
    bool onlySpaces = true;
    for (size_t at = 0; at < name.size();) {
        // The limit is checked before the next character is read. A name of exactly 16 characters
        // therefore gets no "...", and a 17th character truncates it to 16 plus "...".
        if (characters == kMaxCharacters) return shown + "...";
        const auto [code, length] = utf8At(name, at);
        const bool drawable = length > 0 && fontHasGlyph(code);
        if (drawable)
            shown.append(name, at, length);
        else
            shown += '?';
        // A '?' replacement counts as a non-space. So a name made only of a bad byte shows as "?",
        // while an empty name skips the loop and shows as "Friend".
        onlySpaces = onlySpaces && drawable && (code == 0x20 || code == 0xA0);
        // A byte that starts no valid sequence moves on by one. For example, a lone C3 at the end
        // becomes a single '?'.
        at += std::max<size_t>(length, 1);
        ++characters;
    }
    return onlySpaces ? "Friend" : shown;
}

std::string rivalLeadText(const std::string& name, int64_t lead) {
    return rivalNameShown(name) + ": " + leadText(lead);
}
