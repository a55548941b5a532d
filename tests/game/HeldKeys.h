// The keys a scripted player holds, in place of the engine's keyboard, for rides driven through
// the game's own process procedure. One key at a time; 0 holds none.
#pragma once

#include <cstdint>

#include "external/Engine.h"

class CHeldKeys final : public EngineInput {
public:
    uint32_t subsystemKind() const override { return kKind; }
    bool configure(uint32_t) override { return true; }
    bool isKeyPressed(uint32_t scanCode, bool* pressed) override {
        *pressed = held != 0 && scanCode == held;
        return true;
    }
    uint32_t held = 0;
};
