// How far apart colours look, to people with normal colour vision and to those with one of the
// three dichromacies: sRGB and linear RGB, the dichromat simulations of Machado, Oliveira and
// Fernandes (2009, severity 1.0, applied in linear RGB), CIELAB (D65) and the CIEDE2000
// difference. Shared by the star colours' benchmark and its test.
#pragma once

#include <array>

using TRgb = std::array<double, 3>;  // sRGB-encoded, 0..1
struct TLab {
    double l, a, b;
};

enum class TVision { Normal, Protanopia, Deuteranopia, Tritanopia };
constexpr TVision kVisions[] = {TVision::Normal, TVision::Protanopia, TVision::Deuteranopia, TVision::Tritanopia};
const char* visionName(TVision vision);

double srgbToLinear(double encoded);
double linearToSrgb(double linear);

// The colour as a person with `vision` sees it, still sRGB-encoded (held to 0..1).
TRgb simulate(const TRgb& colour, TVision vision);
TLab labOf(const TRgb& colour);
double ciede2000(const TLab& one, const TLab& two);

// A star colour as the ride draws it: glColor times the sprite's texel, blended over
// `background` at the texel's alpha (the window is not sRGB-aware, so the blend happens on
// encoded values).
TRgb drawnOver(const TRgb& colour, double texel, double alpha, const TRgb& background);

// Where a star's colour is seen. The sprite's opaque body: texel white 0.8, alpha 1, the same
// over anything. And a star at the far end of the tunnel, about ten pixels wide, where the
// sprite's mipmaps average body and soft edge together: its pixels have, weighted by how much
// each shows, alpha 0.75 and texel white 0.82 (measured on star.png's 8- and 16-texel mipmaps:
// 0.74 and 0.84), so there the tile or the black shows through a quarter.
struct TSpriteSample {
    double texel, alpha;
};
constexpr TSpriteSample kStarBody = {0.8, 1.0};
constexpr TSpriteSample kFarStar = {0.82, 0.75};

// The three star colours' smallest pairwise difference as drawn, for one vision: the body and
// the far star over the tunnel's white tile, and over the black between the tiles.
struct TStarLook {
    TRgb colours[3];
};
struct TApart {
    double overTile;
    double overBlack;
    double overCalmTile;  // the dim grey tile of "Calm visuals"
};
TApart starColoursApart(const TStarLook& look, TVision vision);

// How far a star's opaque body stands out from a background, for one vision.
double standsOut(const TRgb& colour, const TRgb& background, TVision vision);
