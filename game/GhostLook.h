// How the ghost of the best ride and the lead over it are drawn.
#pragma once

#include <cstdint>

#include "external/Engine.h"
#include "game/StarLook.h"

// The ghost's glider: the player's own sphere-mapped surface (texels about half white) tinted a
// pale cyan and blended at half. Over the white tiles that is a blue-grey and over the black a
// dim cyan, at least 15 CIEDE2000 from what is behind it in every vision the star palette is
// checked in (about 17 in normal vision), so it reads over both while the tube shows through;
// at 0.4 it falls to 12. Cyan is no star colour in either palette, so it is never taken for one.
constexpr EngineColour kGhostTint{0.6f, 0.9f, 1.0f, 0.5f};

// A friend's glider: the same surface and blend, tinted a pale amber. Over the white tiles that
// is a light tan and over the black a dim amber, about 18 CIEDE2000 from what is behind it in
// every vision the star palette is checked in (20 over white), so it reads over both as the own
// ghost does. It is no star colour: over 20 from every colour of the colour-blind palette in
// every vision (its vermilion is the nearest, at 30 in normal vision; this is far lighter and
// yellower) and over 35 from the ride's own red, green and blue in normal vision; and over 35
// from the own ghost's cyan in every vision. The friend's name under it tells the two ghosts
// apart without any colour.
constexpr EngineColour kRivalTint{1.0f, 0.8f, 0.45f, 0.5f};

// The lead's colours. The sign carries the meaning; the colour only helps. With the colour-blind
// palette, ahead and behind take its sky blue and vermilion, which stay apart in every vision
// the palette was chosen for; otherwise the ride's own green and red. A tie is white.
struct TLeadColours {
    EngineColour ahead, behind, even;
};
constexpr TLeadColours kLeadColours{{0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
constexpr TLeadColours kColourBlindLeadColours{
    {kColourBlindStarColours[1].red, kColourBlindStarColours[1].green, kColourBlindStarColours[1].blue, 1.0f},
    {kColourBlindStarColours[0].red, kColourBlindStarColours[0].green, kColourBlindStarColours[0].blue, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f}};

inline const EngineColour& leadColourOf(int64_t lead, bool colourBlindPalette) {
    const TLeadColours& colours = colourBlindPalette ? kColourBlindLeadColours : kLeadColours;
    return lead > 0 ? colours.ahead : lead < 0 ? colours.behind : colours.even;
}
