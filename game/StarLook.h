// How a star of each colour index looks: its colour under the player's palette and, with star
// shapes on, which sprite it wears. The index itself (what scoring and combos count) never
// changes; only what is drawn for it.
#pragma once

#include <cstdint>

#include "game/RideOptions.h"

struct TStarRgb {
    float red, green, blue;
};

// Pure red, green and blue: the ride as it has always been drawn.
constexpr TStarRgb kStarColours[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// Vermilion, sky and deep blue (sRGB 213,94,0; 70,210,255; 0,0,240), chosen with
// build/bench/bench_star_colours: as drawn over the white tiles and over black, every pair stays
// at least 25 CIEDE2000 apart in normal vision and under simulated protanopia, deuteranopia
// and tritanopia, where pure red and green fall to 19 under deuteranopia. Each also stays at
// least 25 from the tile and from black, so no star hides in the tunnel.
constexpr TStarRgb kColourBlindStarColours[3] = {
    {213.0f / 255.0f, 94.0f / 255.0f, 0.0f}, {70.0f / 255.0f, 210.0f / 255.0f, 1.0f}, {0.0f, 0.0f, 240.0f / 255.0f}};

// Null for an index that is not a star colour (the combo's "none yet" is 5).
inline const TStarRgb* starColourOf(uint8_t colour, bool colourBlindPalette) {
    if (colour > 2) return nullptr;
    return colourBlindPalette ? &kColourBlindStarColours[colour] : &kStarColours[colour];
}

// With star shapes on: red keeps the five-pointed star, green wears the ring, blue the diamond.
enum class TStarSprite : uint8_t { FivePointed, Ring, Diamond };
inline TStarSprite starSpriteOf(uint8_t colour, bool starShapes) {
    if (!starShapes) return TStarSprite::FivePointed;
    switch (colour) {
        case 1: return TStarSprite::Ring;
        case 2: return TStarSprite::Diamond;
        default: return TStarSprite::FivePointed;
    }
}
