// The colour science the star colours are chosen with, checked against published figures, and
// the colour-blind palette against its goal.
#include <gtest/gtest.h>

#include "bench/ColourVision.h"
#include "game/StarLook.h"

namespace {

// Pairs from Sharma, Wu & Dalal (2005), chosen to reach each branch: the mean hue across the
// 0/360 seam (13-16), grey against colour (7), large differences (17-20), the blue region's
// rotation term (1-3) and near-black (34).
TEST(StarColours, Ciede2000MatchesThePublishedTestPairs) {
    struct Pair {
        int number;
        TLab one, two;
        double expected;
    };
    const Pair pairs[] = {
        {1, {50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
        {2, {50.0, 3.1571, -77.2803}, {50.0, 0.0, -82.7485}, 2.8615},
        {3, {50.0, 2.8361, -74.0200}, {50.0, 0.0, -82.7485}, 3.4412},
        {7, {50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
        {13, {50.0, 2.4900, -0.0010}, {50.0, -2.4900, 0.0009}, 7.1792},
        {14, {50.0, 2.4900, -0.0010}, {50.0, -2.4900, 0.0010}, 7.1792},
        {15, {50.0, 2.4900, -0.0010}, {50.0, -2.4900, 0.0011}, 7.2195},
        {16, {50.0, 2.4900, -0.0010}, {50.0, -2.4900, 0.0012}, 7.2195},
        {17, {50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
        {18, {50.0, 2.5, 0.0}, {61.0, -5.0, 29.0}, 22.8977},
        {19, {50.0, 2.5, 0.0}, {56.0, -27.0, -3.0}, 31.9030},
        {20, {50.0, 2.5, 0.0}, {58.0, 24.0, 15.0}, 19.4535},
        {25, {60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {31, {22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
        {34, {2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const Pair& pair : pairs) {
        EXPECT_NEAR(ciede2000(pair.one, pair.two), pair.expected, 5e-5) << "pair " << pair.number;
        EXPECT_NEAR(ciede2000(pair.two, pair.one), pair.expected, 5e-5) << "pair " << pair.number << " swapped";
    }
}

// Anchors for the conversions and the simulations: white's CIELAB, and how pure red and green
// look under each dichromacy, where only deuteranopia brings them close.
TEST(StarColours, SimulationsPutRedAndGreenWhereExpected) {
    const TLab white = labOf({1, 1, 1});
    EXPECT_NEAR(white.l, 100.0, 1e-3);
    EXPECT_NEAR(white.a, 0.0, 1e-3);
    EXPECT_NEAR(white.b, 0.0, 1e-3);
    EXPECT_NEAR(srgbToLinear(linearToSrgb(0.2)), 0.2, 1e-12);
    // Machado's rows sum to one: greys are seen as they are.
    for (TVision vision : kVisions) {
        const TRgb grey = simulate({0.5, 0.5, 0.5}, vision);
        for (double channel : grey) EXPECT_NEAR(channel, 0.5, 2e-3) << visionName(vision);
    }
    auto redGreen = [](TVision vision) {
        return ciede2000(labOf(simulate({1, 0, 0}, vision)), labOf(simulate({0, 1, 0}, vision)));
    };
    EXPECT_NEAR(redGreen(TVision::Deuteranopia), 19.4, 0.1);
    EXPECT_GT(redGreen(TVision::Normal), 80.0);
    EXPECT_GT(redGreen(TVision::Protanopia), 40.0);
}

TEST(StarColours, PaletteStaysApartAndVisibleInEveryVision) {
    TStarLook palette{}, plain{};
    for (int i = 0; i < 3; ++i) {
        const TStarRgb& c = kColourBlindStarColours[i];
        palette.colours[i] = {c.red, c.green, c.blue};
        plain.colours[i] = {kStarColours[i].red, kStarColours[i].green, kStarColours[i].blue};
    }
    for (TVision vision : kVisions) {
        const TApart apart = starColoursApart(palette, vision);
        EXPECT_GE(apart.overTile, 25.0) << visionName(vision);
        EXPECT_GE(apart.overBlack, 25.0) << visionName(vision);
        EXPECT_GE(apart.overCalmTile, 25.0) << visionName(vision);
        for (const TRgb& colour : palette.colours) {
            EXPECT_GE(standsOut(colour, {1, 1, 1}, vision), 25.0) << visionName(vision);
            EXPECT_GE(standsOut(colour, {0, 0, 0}, vision), 25.0) << visionName(vision);
        }
    }
    // The fault the palette is for: the default colours fail under deuteranopia.
    EXPECT_LT(starColoursApart(plain, TVision::Deuteranopia).overBlack, 25.0);
}

TEST(StarColours, DefaultsDrawAsAlwaysAndShapesFollowTheColour) {
    for (uint8_t colour = 0; colour < 3; ++colour) {
        const TStarRgb* rgb = starColourOf(colour, false);
        ASSERT_NE(rgb, nullptr);
        EXPECT_EQ(rgb->red, colour == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(rgb->green, colour == 1 ? 1.0f : 0.0f);
        EXPECT_EQ(rgb->blue, colour == 2 ? 1.0f : 0.0f);
        EXPECT_EQ(starSpriteOf(colour, false), TStarSprite::FivePointed);
    }
    EXPECT_EQ(starColourOf(5, false), nullptr);
    EXPECT_EQ(starColourOf(5, true), nullptr);
    EXPECT_EQ(starSpriteOf(0, true), TStarSprite::FivePointed);
    EXPECT_EQ(starSpriteOf(1, true), TStarSprite::Ring);
    EXPECT_EQ(starSpriteOf(2, true), TStarSprite::Diamond);
}

}  // namespace
