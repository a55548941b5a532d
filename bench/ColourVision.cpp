/*
 * Measures how far apart colours look for normal and dichromat vision. A colour goes through
 * drawnOver (blended as the ride draws it), then simulate (sRGB decoded, multiplied by the
 * vision's matrix, clamped and re-encoded), then labOf (sRGB to D65 CIELAB), then ciede2000. apart
 * runs that chain on each pair of the three star colours and keeps the smallest difference.
 * starColoursApart combines the opaque body with the far star over three backgrounds, and
 * standsOut compares one star with the background it sits on.
 */
#include "bench/ColourVision.h"

#include <algorithm>
#include <cmath>

#include "game/RingGeometry.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using TMatrix = std::array<std::array<double, 3>, 3>;

// Machado, Oliveira & Fernandes (2009), severity 1.0, for linear RGB.
constexpr TMatrix kProtanopia = {{{0.152286, 1.052583, -0.204868},
                                  {0.114503, 0.786281, 0.099216},
                                  {-0.003882, -0.048116, 1.051998}}};
constexpr TMatrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968},
                                    {0.280085, 0.672501, 0.047413},
                                    {-0.011820, 0.042940, 0.968881}}};
constexpr TMatrix kTritanopia = {{{1.255528, -0.076749, -0.178779},
                                  {-0.078411, 0.930809, 0.147602},
                                  {0.004733, 0.691367, 0.303900}}};

double degrees(double radians) { return radians * 180.0 / kPi; }
double radians(double degrees) { return degrees * kPi / 180.0; }

// CIELAB's cube root with its linear toe near black.
double labF(double t) {
    constexpr double kDelta = 6.0 / 29.0;
    // Above (6/29)^3, about 0.008856, this is the cube root; below it, a straight line that meets
    // the root there, so the slope stays finite near black.
    return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
}

}  // namespace

const char* visionName(TVision vision) {
    switch (vision) {
        case TVision::Normal: return "normal";
        case TVision::Protanopia: return "protanopia";
        case TVision::Deuteranopia: return "deuteranopia";
        case TVision::Tritanopia: return "tritanopia";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

double srgbToLinear(double encoded) {
    // Example: 0.5 decodes to about 0.214.
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double linear) {
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

TRgb simulate(const TRgb& colour, TVision vision) {
    const TMatrix* m = nullptr;
    switch (vision) {
        // Normal vision returns the colour unchanged and unclamped.
        case TVision::Normal: return colour;
        case TVision::Protanopia: m = &kProtanopia; break;
        case TVision::Deuteranopia: m = &kDeuteranopia; break;
        case TVision::Tritanopia: m = &kTritanopia; break;
    }
    const TRgb linear = {srgbToLinear(colour[0]), srgbToLinear(colour[1]), srgbToLinear(colour[2])};
    TRgb seen{};
    for (int row = 0; row < 3; ++row) {
        double sum = 0;
        for (int col = 0; col < 3; ++col) sum += (*m)[row][col] * linear[col];
        // The simulation can leave the gamut; what a screen cannot show, nobody sees.
        seen[row] = linearToSrgb(std::clamp(sum, 0.0, 1.0));
    }
    return seen;
}

TLab labOf(const TRgb& colour) {
    const double r = srgbToLinear(colour[0]), g = srgbToLinear(colour[1]), b = srgbToLinear(colour[2]);
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    // Dividing by the D65 white's XYZ maps white (1, 1, 1) to about L 100, a 0, b 0, because each
    // matrix row sums to that white's component.
    const double fx = labF(x / 0.95047), fy = labF(y / 1.0), fz = labF(z / 1.08883);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// After Sharma, Wu & Dalal (2005), including their notes on the hue of grey and on mean hues
// across the 0/360 seam.
double ciede2000(const TLab& one, const TLab& two) {
    const double c1 = std::hypot(one.a, one.b), c2 = std::hypot(two.a, two.b);
    const double cMean7 = std::pow((c1 + c2) / 2, 7);
    // g stretches a* more for low-chroma pairs: 0.5 at mean chroma 0, falling towards 0 as the
    // mean chroma grows well past 25.
    const double g = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * one.a, a2 = (1 + g) * two.a;
    const double cp1 = std::hypot(a1, one.b), cp2 = std::hypot(a2, two.b);
    auto hueOf = [](double b, double a) {
        // A neutral colour has no hue, so 0 is returned and atan2(0, 0) never decides it.
        if (a == 0 && b == 0) return 0.0;
        const double h = degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hueOf(one.b, a1), h2 = hueOf(two.b, a2);

    const double dL = two.l - one.l;
    const double dC = cp2 - cp1;
    double dh = 0;
    if (cp1 * cp2 != 0) {
        dh = h2 - h1;
        // The hue step is wrapped to -180..180, so hues 350 and 10 give +20, not -340.
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));

    const double lMean = (one.l + two.l) / 2;
    const double cpMean = (cp1 + cp2) / 2;
    // When either chroma is zero, the mean hue is left as the plain sum.
    double hMean = h1 + h2;
    if (cp1 * cp2 != 0) {
        if (std::fabs(h1 - h2) <= 180) hMean = (h1 + h2) / 2;
        else hMean = (h1 + h2 < 360) ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(radians(hMean - 30)) + 0.24 * std::cos(radians(2 * hMean)) +
                     0.32 * std::cos(radians(3 * hMean + 6)) - 0.20 * std::cos(radians(4 * hMean - 63));
    const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    const double cpMean7 = std::pow(cpMean, 7);
    const double rc = 2 * std::sqrt(cpMean7 / (cpMean7 + std::pow(25.0, 7)));
    const double l50 = (lMean - 50) * (lMean - 50);
    const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
    const double sc = 1 + 0.045 * cpMean;
    const double sh = 1 + 0.015 * cpMean * t;
    // A rotation term that is strongest for mean hues near 275 and couples the chroma and hue
    // differences.
    const double rt = -std::sin(radians(2 * dTheta)) * rc;
    const double l = dL / sl, c = dC / sc, h = dH / sh;
    return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

TRgb drawnOver(const TRgb& colour, double texel, double alpha, const TRgb& background) {
    TRgb out{};
    // Blended per channel on encoded values; with alpha 1 the background drops out entirely.
    for (int i = 0; i < 3; ++i) out[i] = alpha * colour[i] * texel + (1 - alpha) * background[i];
    return out;
}

namespace {

double apart(const TStarLook& look, TVision vision, double texel, double alpha, const TRgb& background) {
    // Pairs (0,1), (0,2) and (1,2); the large start value is replaced by the first pair's
    // difference.
    double smallest = 1e9;
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            const TLab one = labOf(simulate(drawnOver(look.colours[i], texel, alpha, background), vision));
            const TLab two = labOf(simulate(drawnOver(look.colours[j], texel, alpha, background), vision));
            smallest = std::min(smallest, ciede2000(one, two));
        }
    return smallest;
}

}  // namespace

TApart starColoursApart(const TStarLook& look, TVision vision) {
    constexpr TRgb kTile = {1, 1, 1}, kBlack = {0, 0, 0};
    constexpr TRgb kCalmTile = {kCalmTileColour.red, kCalmTileColour.green, kCalmTileColour.blue};
    // With alpha 1 any background gives the same result, so this is computed once over black. Each
    // field takes the smaller of this and the far star over its own background.
    const double body = apart(look, vision, kStarBody.texel, kStarBody.alpha, kBlack);  // opaque: any background
    return {std::min(body, apart(look, vision, kFarStar.texel, kFarStar.alpha, kTile)),
            std::min(body, apart(look, vision, kFarStar.texel, kFarStar.alpha, kBlack)),
            std::min(body, apart(look, vision, kFarStar.texel, kFarStar.alpha, kCalmTile))};
}

double standsOut(const TRgb& colour, const TRgb& background, TVision vision) {
    const TLab star = labOf(simulate(drawnOver(colour, kStarBody.texel, kStarBody.alpha, background), vision));
    // The background is simulated without blending, so the result is the star's difference from
    // the bare background as that vision sees it.
    return ciede2000(star, labOf(simulate(background, vision)));
}
