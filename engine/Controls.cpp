/*
 * Keeps the table of actions the input reads. Each action ties a PC set-1 scan code to a pad
 * button and a left-stick way, and says whether its key or button going down asks the loading
 * frame to stop. The game empties the table with clearActions and refills it with bindAction,
 * while useEngineMapping restores the engine's five actions. keyStops, padStopButtons and pauseKey
 * answer from the table in its order, and Escape, Start and B stop loading whatever is bound.
 */
#include "engine/Controls.h"

#include <SDL2/SDL.h>

#include "engine/Input.h"
#include "engine/Log.h"

// The pad bit masks of the input are SDL's button numbers; ours must be the same numbers.
static_assert(kEnginePadA == SDL_CONTROLLER_BUTTON_A && kEnginePadB == SDL_CONTROLLER_BUTTON_B &&
              kEnginePadX == SDL_CONTROLLER_BUTTON_X && kEnginePadY == SDL_CONTROLLER_BUTTON_Y &&
              kEnginePadBack == SDL_CONTROLLER_BUTTON_BACK && kEnginePadGuide == SDL_CONTROLLER_BUTTON_GUIDE &&
              kEnginePadStart == SDL_CONTROLLER_BUTTON_START &&
              kEnginePadLeftStickButton == SDL_CONTROLLER_BUTTON_LEFTSTICK &&
              kEnginePadRightStickButton == SDL_CONTROLLER_BUTTON_RIGHTSTICK &&
              kEnginePadLeftShoulder == SDL_CONTROLLER_BUTTON_LEFTSHOULDER &&
              kEnginePadRightShoulder == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER &&
              kEnginePadDpadUp == SDL_CONTROLLER_BUTTON_DPAD_UP && kEnginePadDpadDown == SDL_CONTROLLER_BUTTON_DPAD_DOWN &&
              kEnginePadDpadLeft == SDL_CONTROLLER_BUTTON_DPAD_LEFT &&
              kEnginePadDpadRight == SDL_CONTROLLER_BUTTON_DPAD_RIGHT && kEnginePadButtonCount <= 32);

// Leaves the table empty. Until bindAction runs again, only Escape, Start and B still stop
// loading, and pauseKey gives 0.
bool CEngineControls::clearActions() {
    bound.clear();
    return true;
}

bool CEngineControls::bindAction(uint32_t scanCode, uint32_t padButton, int32_t stick, bool keyStops,
                                 bool padStops) {
    // A code the input never reports would make the action unplayable without a sign of why.
    if (scanCode == 0 || scanCode > 0xFF || (padButton != kEnginePadNone && padButton >= kEnginePadButtonCount) ||
        stick < kEngineStickLeft || stick > kEngineStickRight) {
        ENGINE_LOG(kLogWarning, "bindAction: key %u, button %u, stick %d is not an action; not bound", scanCode,
                   padButton, stick);
        return false;
    }
    // Actions are appended in call order. The same key bound twice is kept twice, and the first
    // action with keyStops set becomes the pause key.
    bound.push_back({scanCode, padButton, stick, keyStops, padStops});
    return true;
}

void CEngineControls::useEngineMapping() {
    // Escape comes first with keyStops set, so pauseKey gives 0x01 for this mapping.
    bound = {
        {0x01, kEnginePadStart, kEngineStickNone, true, true},   // Escape: pauses
        {0x39, kEnginePadA, kEngineStickNone, false, false},     // Space: resumes
        {0x1C, kEnginePadB, kEngineStickNone, false, true},      // Enter: ends; B stops loading too
        {0xCB, kEnginePadDpadLeft, kEngineStickLeft, false, false},
        {0xCD, kEnginePadDpadRight, kEngineStickRight, false, false},
    };
}

bool CEngineControls::getControllerCount(uint32_t* count) {
    if (count == nullptr) return false;
    *count = input != nullptr ? static_cast<uint32_t>(input->controllerCount()) : 0;
    return true;
}

bool CEngineControls::keyStops(uint32_t scanCode) const {
    if (scanCode == 0x01) return true;
    for (const TBoundAction& action : bound)
        if (action.keyStops && action.scanCode == scanCode) return true;
    return false;
}

uint32_t CEngineControls::padStopButtons() const {
    // Start and B are set before the table is read, so no binding can take them away. The
    // static_assert keeps every button number, and so every shift, below 32.
    uint32_t buttons = (1u << kEnginePadStart) | (1u << kEnginePadB);
    for (const TBoundAction& action : bound)
        if (action.padStops && action.padButton != kEnginePadNone) buttons |= 1u << action.padButton;
    return buttons;
}

uint32_t CEngineControls::pauseKey() const {
    // Table order decides: a later Escape binding does not win over an earlier action whose key
    // stops.
    for (const TBoundAction& action : bound)
        if (action.keyStops) return action.scanCode;
    return 0;
}
