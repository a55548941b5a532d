// The render procedure's 2D half: hit flash, the spectrum mirrored on all four window edges,
// a friend's name under its glider, score and leads, combo, the penalty text and the pause
// screen, in that order (later ones on top).
#include <algorithm>
#include <cmath>
#include <string>

#include "game/GameRender.h"
#include "game/GhostDrawing.h"
#include "game/GhostLook.h"
#include "game/RideTexts.h"
#include "game/StarLook.h"

namespace {

constexpr int kSpectrumDots = 1024;
const EngineColour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const EngineColour kBlue{0.0f, 0.0f, 1.0f, 1.0f};
const EngineColour kCalmDots{0.55f, 0.58f, 0.62f, 1.0f};
// How far under the middle of the friend's glider its name starts, as a part of the window's
// height: clear of the glider's wings at every window size, since the scene scales with it.
constexpr double kNameBelowGlider = 0.07;

// The combo is drawn in its star's colour, so it follows the player's palette.
EngineColour comboColourOf(uint8_t colour, bool colourBlindPalette) {
    constexpr float kAlpha = 200.0f / 255.0f;
    const TStarRgb* rgb = starColourOf(colour, colourBlindPalette);
    if (rgb == nullptr) return kWhite;
    return {rgb->red, rgb->green, rgb->blue, kAlpha};
}

// Converting a float outside the int32 range is undefined; a dot that large means nothing,
// so it gets size 0.
int32_t dotSize(float f) {
    const double size = f * 5000.0f * 0.01;
    if (!(size > -2147483649.0 && size < 2147483648.0)) return 0;
    return static_cast<int32_t>(size);
}

// The hit timer as the flash and the penalty fade by it: on a scale of Standard's 50 ticks of
// immunity, so at every level they start as strong and are gone when the immunity ends.
int32_t fadeTimer(const CGame& game) {
    if (game.immunityTicks == 50 || game.immunityTicks <= 0) return game.hitTimer;
    return static_cast<int32_t>(int64_t{game.hitTimer} * 50 / game.immunityTicks);
}

// Texts are placed in signed arithmetic, so one wider than the window lands just off its left
// edge rather than wrapping to the far right.
int32_t centred(uint32_t extent, uint32_t size) {
    return static_cast<int32_t>((static_cast<int64_t>(extent) - static_cast<int64_t>(size)) / 2);
}

class Overlay {
public:
    Overlay(const CGame& game, uint32_t width, uint32_t height)
        : game(game), render2D(*game.render2D), font(game.font), W(width), H(height) {}

    void draw() {
        render2D.begin2D();
        if (game.hitTimer >= 0) flash();
        spectrum();
        if (font != nullptr) {
            if (game.rivalOnScreen) rivalName(*game.rivalInRide(), *game.rivalOnScreen);
            score();
            leadsTop = 10 + int64_t{scoreHeight};
            if (const TRideRecording* ghost = game.ghostInRide()) lead(*ghost);
            if (const TRivalGhost* rival = game.rivalInRide()) rivalLead(*rival);
            if (game.combo > 0) combo();
            if (game.hitTimer >= 0) penalty();
            if (game.paused) pauseScreen();
        }
        render2D.end2D();
    }

private:
    void flash() {
        const EngineRect whole{0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H)};
        const int32_t timer = fadeTimer(game);
        const float alpha = game.options.calmVisuals ? calmFlashAlpha(timer) : static_cast<float>(timer % 256) / 255.0f;
        const EngineColour red{1.0f, 0.0f, 0.0f, alpha};
        render2D.drawRect(&whole, &red, kEngineRectFilled);
    }

    // The calm veil fades in over the first ticks of the immunity and out over the rest instead
    // of starting at its strongest, and its peak is lower than the default's 50/255: no sudden
    // change, and the red over black (38) stays far from a red flash (6 of the 20 it needs).
    static float calmFlashAlpha(int32_t hitTimer) {
        constexpr float kPeak = 0.15f;
        constexpr float kRiseTicks = 8.0f;
        constexpr float kFallTicks = 50.0f - kRiseTicks;
        const float t = static_cast<float>(hitTimer);
        return kPeak * std::clamp(std::min((50.0f - t) / kRiseTicks, t / kFallTicks), 0.0f, 1.0f);
    }

    // Low bins at the middle of each edge, higher ones towards the corners; louder bins stand
    // further into the window with bigger dots.
    void spectrum() {
        const int64_t halfW = W / 2;
        const int64_t halfH = H / 2;
        const float w = static_cast<float>(W);
        const float h = static_cast<float>(H);
        // Calm visuals: a soft grey instead of white, less contrast for a display that changes
        // every tick (the dots never made a flash of their own: bench_flashes).
        const EngineColour& dots = game.options.calmVisuals ? kCalmDots : kWhite;
        for (int i = 0; i < kSpectrumDots; ++i) {
            const float f = game.fft[i];
            const int32_t size = dotSize(f);
            const float d = f * 2000.0f;
            const float right = static_cast<float>(halfW + i);
            const float left = static_cast<float>(halfW - i);
            const float up = static_cast<float>(halfH - i);
            const float down = static_cast<float>(halfH + i);
            const EnginePoint points[8] = {{right, d},    {left, d},     {right, h - d}, {left, h - d},
                                           {d, up},       {d, down},     {w - d, up},    {w - d, down}};
            for (const EnginePoint& point : points) render2D.drawPoint(&point, &dots, size);
        }
    }

    void measure(const std::string& text) {
        tw = 0;
        th = 0;
        font->measureText(text.c_str(), &tw, &th);
    }

    void text(int32_t x, int32_t y, const std::string& text, const EngineColour& colour) {
        font->drawText(x, y, text.c_str(), &colour, 0, 0);
    }

    void score() {
        const std::string shown = std::to_string(game.score);
        measure(shown);
        text(centred(W, tw), 10, shown, kBlue);
        scoreHeight = th;
    }

    // On the line under the score, at its size: the score now against the best ride's at the
    // same tick (past the ghost's end, its final score, and a line under the lead says so).
    void lead(const TRideRecording& ghost) {
        const int64_t lead = int64_t{game.score} - ghost.scoreAt(game.frameCounter);
        const std::string shown = leadText(lead);
        const int64_t top = leadsTop;
        measure(shown);
        text(centred(W, tw), static_cast<int32_t>(top), shown, leadColourOf(lead, game.options.colourBlindPalette));
        leadsTop = top + th;
        if (!ghostRideOver(game)) return;
        const int64_t under = top + th;
        measure(kGhostEndedText);
        text(centred(W, tw), static_cast<int32_t>(under), kGhostEndedText, kWhite);
        leadsTop = under + th;
    }

    // The lead over a friend's ride, with its name, on the next line down: under the ghost's lead
    // (and its ended line) or, without the ghost, right under the score. Past the friend's last
    // entry it is against the friend's final score, and the name under the glider is gone.
    void rivalLead(const TRivalGhost& rival) {
        const int64_t lead = int64_t{game.score} - rival.recording.scoreAt(game.frameCounter);
        const std::string shown = rivalLeadText(rival.name, lead);
        measure(shown);
        text(centred(W, tw), static_cast<int32_t>(leadsTop), shown,
             leadColourOf(lead, game.options.colourBlindPalette));
        leadsTop += th;
    }

    // The friend's name, small and white (the font rims light text in black, so it reads over the
    // tiles, the black and the glider alike), centred under where the scene drew its glider and
    // kept inside the window.
    void rivalName(const TRivalGhost& rival, const CGame::TWindowPoint& glider) {
        constexpr float kNameScale = 0.75f;
        const std::string shown = rivalNameShown(rival.name);
        font->setScale(kNameScale);
        measure(shown);
        const double below = static_cast<double>(H) * kNameBelowGlider;
        const double left = std::clamp(static_cast<double>(glider.x) - tw / 2.0, 0.0,
                                       std::max(0.0, static_cast<double>(W) - tw));
        const double top = std::clamp(static_cast<double>(glider.y) + below, 0.0,
                                      std::max(0.0, static_cast<double>(H) - th));
        text(static_cast<int32_t>(std::lround(left)), static_cast<int32_t>(std::lround(top)), shown, kWhite);
        font->setScale(1.0f);
    }

    void combo() {
        font->setScale(4.0f);
        const std::string shown = "x" + std::to_string(game.combo);
        measure(shown);
        text(centred(W, tw), static_cast<int32_t>((static_cast<int64_t>(H) - th) / 4), shown,
             comboColourOf(game.comboColour, game.options.colourBlindPalette));
        font->setScale(1.0f);
    }

    void penalty() {
        font->setScale(3.0f);
        measure("-100");
        const EngineColour red{1.0f, 0.0f, 0.0f,
                               static_cast<float>((static_cast<int64_t>(fadeTimer(game)) + 100) % 256) / 255.0f};
        text(centred(W, tw), static_cast<int32_t>(static_cast<int64_t>(H / 2) - th), "-100", red);
        font->setScale(1.0f);
    }

    void pauseScreen() {
        const int64_t middle = H / 2;
        const bool controller = game.controllerInUse();
        const std::string quit = pauseQuitText(game.options.controls, controller);
        const std::string goOn = pauseContinueText(game.options.controls, controller);
        measure("PAUSE");
        text(centred(W, tw), static_cast<int32_t>(middle - th), "PAUSE", kWhite);
        measure(quit);
        text(centred(W, tw), static_cast<int32_t>(middle), quit, kWhite);
        measure(goOn);
        text(centred(W, tw), static_cast<int32_t>(middle + th), goOn, kWhite);
    }

    const CGame& game;
    EngineRender2D& render2D;
    EngineBitmapFont* font;
    const uint32_t W;
    const uint32_t H;
    uint32_t tw = 0;
    uint32_t th = 0;
    uint32_t scoreHeight = 0;
    int64_t leadsTop = 0;  // where the next line under the score goes
};

}  // namespace

void drawOverlay(const CGame& game, uint32_t width, uint32_t height) {
    if (game.render2D == nullptr) return;
    Overlay(game, width, height).draw();
}
