// Key state by classic PC scan code, fed from the window's key events and from game
// controllers, whose buttons and stick reach the game as the keys they are bound to.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <map>

#include "engine/Controls.h"
#include "external/Engine.h"

// The classic set-1 code of an SDL scancode (extended keys carry 0x80), or 0 when it has none.
uint32_t pcScanCode(SDL_Scancode scancode);

class CEngineInput final : public EngineInput {
public:
    // The bound actions are read live: a rebinding holds from the next event or key query.
    explicit CEngineInput(const CEngineControls& controls) : controls(controls) {}
    uint32_t subsystemKind() const override { return kKind; }
    bool configure(uint32_t flags) override;
    bool isKeyPressed(uint32_t scanCode, bool* pressed) override;

    void keyEvent(const SDL_KeyboardEvent& event);
    // Game controllers: plugged in, unplugged, a button, the stick. Other events are ignored.
    void controllerEvent(const SDL_Event& event);
    // A tap that starts and ends between two ticks still counts once: the game reads keys only
    // in its process tick, so a short press would otherwise be lost.
    void tickDone() { tapped.fill(false); }
    // The player is away: the next tick reads the pause key as tapped, as if it had been
    // pressed. No stop press: the loading frame goes on.
    void tapPause() {
        if (const uint32_t code = controls.pauseKey(); code > 0 && code < tapped.size()) tapped[code] = true;
    }
    void reset();
    // How often the player has asked to stop so far: Escape, Start, B or a key or controller
    // button bound to stop went down. Counted apart from the keys, for the loading frame, where no tick reads them.
    uint32_t stopPresses() const { return stops; }

    // SDL's game-controller share, for the length of a run. Controllers already plugged in are
    // announced by SDL as if plugged in now. Without it the keyboard still works.
    void openControllers();
    void closeControllers();
    size_t controllerCount() const { return pads.size(); }

private:
    struct TPad {
        SDL_GameController* controller;
        uint32_t buttons;  // bit n: SDL_GameControllerButton n held
        int16_t stickX;    // left stick, across
    };
    bool padHolds(const TPad& pad, uint32_t code) const;
    void addPad(int deviceIndex);
    void removePad(SDL_JoystickID id);
    // Gives a pad its new state; keys it newly holds count as tapped, like keys pressed.
    void updatePad(TPad& pad, const TPad& next);

    const CEngineControls& controls;
    std::array<bool, 256> held {};
    std::array<bool, 256> tapped {};
    std::map<SDL_JoystickID, TPad> pads;
    bool controllersStarted = false;
    uint32_t stops = 0;
};
