// Keyboard state by classic PC scan code, fed from the window's key events.
#pragma once

#include <SDL2/SDL.h>

#include <array>

#include "external/Engine.h"

// The classic set-1 code of an SDL scancode (extended keys carry 0x80), or 0 when it has none.
uint32_t pcScanCode(SDL_Scancode scancode);

class CEngineInput final : public EngineInput {
public:
    uint32_t subsystemKind() const override { return kKind; }
    bool configure(uint32_t flags) override;
    bool isKeyPressed(uint32_t scanCode, bool* pressed) override;

    void keyEvent(const SDL_KeyboardEvent& event);
    // A tap that starts and ends between two ticks still counts once: the game reads keys only
    // in its process tick, so a short press would otherwise be lost.
    void tickDone() { tapped.fill(false); }
    void reset();

private:
    std::array<bool, 256> held {};
    std::array<bool, 256> tapped {};
};
