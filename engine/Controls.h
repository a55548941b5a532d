// The controls subsystem: which key each game-controller control reads as, and which presses
// ask to stop the loading frame. The input reads this table; the game rebinds it before a ride.
#pragma once

#include <cstdint>
#include <vector>

#include "external/Engine.h"

struct TBoundAction {
    uint32_t scanCode;   // the PC set-1 code the action reads as
    uint32_t padButton;  // kEnginePad*, or kEnginePadNone
    int32_t stick;       // kEngineStick*: the left stick's way that also holds it
    bool keyStops;       // the key going down asks the loading frame to stop
    bool padStops;       // the button going down does
};

class CEngineInput;

class CEngineControls final : public EngineControls {
public:
    // The engine's own mapping, so that a game that never binds plays as it always has.
    CEngineControls() { useEngineMapping(); }
    uint32_t subsystemKind() const override { return kKind; }
    bool clearActions() override;
    bool bindAction(uint32_t scanCode, uint32_t padButton, int32_t stick, bool keyStops, bool padStops) override;
    bool getControllerCount(uint32_t* count) override;

    // The input whose controllers getControllerCount counts; it reads this table in turn.
    void countControllersOf(const CEngineInput& of) { input = &of; }

    void useEngineMapping();
    const std::vector<TBoundAction>& actions() const { return bound; }
    // Escape always does, whatever it is bound to: a player who rebound pause still knows it.
    bool keyStops(uint32_t scanCode) const;
    // The key of the first action whose key stops the loading frame: the game's pause key
    // (Escape until rebound); 0 when no action has one.
    uint32_t pauseKey() const;
    // Bit n: pressing kEnginePad button n asks to stop; Start and B always do.
    uint32_t padStopButtons() const;

private:
    std::vector<TBoundAction> bound;
    const CEngineInput* input = nullptr;
};
