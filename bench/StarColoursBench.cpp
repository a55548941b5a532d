// How far apart the three star colours look, as the ride draws them, to players with normal
// colour vision and to those with protanopia, deuteranopia or tritanopia: the default pure red,
// green and blue next to the colour-blind palette. The palette's goal: at least 25 CIEDE2000
// between every pair, in every vision, over the tile and over black.
#include <algorithm>
#include <cstdio>

#include "bench/BenchSummary.h"
#include "bench/ColourVision.h"
#include "game/StarLook.h"

namespace {

constexpr double kGoal = 25.0;

TStarLook lookOf(const TStarRgb (&colours)[3]) {
    TStarLook look{};
    for (int i = 0; i < 3; ++i) look.colours[i] = {colours[i].red, colours[i].green, colours[i].blue};
    return look;
}

// Prints one row per vision; gives the smallest figure of them all.
double report(const char* name, const TStarLook& look) {
    std::printf("%s\n  %-13s %9s %9s %9s %12s\n", name, "vision", "over tile", "over black", "calm tile", "stands out");
    double smallest = 1e9;
    for (TVision vision : kVisions) {
        const TApart apart = starColoursApart(look, vision);
        double out = 1e9;
        for (const TRgb& colour : look.colours)
            for (const TRgb& background : {TRgb{1, 1, 1}, TRgb{0, 0, 0}})
                out = std::min(out, standsOut(colour, background, vision));
        std::printf("  %-13s %9.1f %9.1f %9.1f %12.1f\n", visionName(vision), apart.overTile, apart.overBlack,
                    apart.overCalmTile, out);
        smallest = std::min({smallest, apart.overTile, apart.overBlack, apart.overCalmTile});
    }
    return smallest;
}

}  // namespace

int main() {
    std::printf("Smallest CIEDE2000 difference between two star colours as drawn (sprite body, and a\n"
                "far star: alpha %.2f, texel %.2f), simulations after Machado et al. 2009 at severity 1;\n"
                "'stands out': the least any star's body differs from the white tile or black.\n\n",
                kFarStar.alpha, kFarStar.texel);
    const double ours = report("colour-blind palette", lookOf(kColourBlindStarColours));
    const double plain = report("default red, green, blue", lookOf(kStarColours));
    const bool met = ours >= kGoal;
    std::printf("\npalette: smallest %.1f, goal >= %.0f: %s (default colours: %.1f)\n", ours, kGoal,
                met ? "PASS" : "FAIL", plain);
    benchSummary("star colours apart (palette / default), smallest CIEDE2000", met, ">= 25 for the palette", "%.1f / %.1f",
                 ours, plain);
    return met ? 0 : 1;
}
