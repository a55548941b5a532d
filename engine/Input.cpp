#include "engine/Input.h"

#include "engine/Log.h"

namespace {

// About a quarter of the stick's travel: a worn stick that rests a little off centre, or a
// thumb that only means to hold it, does not steer.
constexpr int kStickDeadZone = 8192;

struct ScanCodePair {
    SDL_Scancode sdl;
    uint8_t pc;
};

constexpr ScanCodePair kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    // Keys that arrive behind the 0xE0 prefix on a PC keyboard: the code with its top bit set.
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

}  // namespace

uint32_t pcScanCode(SDL_Scancode scancode) {
    for (const ScanCodePair& pair : kScanCodes)
        if (pair.sdl == scancode) return pair.pc;
    return 0;
}

bool CEngineInput::configure(uint32_t /*flags*/) {
    // The keyboard and game controllers are always on; every configuration word selects them.
    return true;
}

bool CEngineInput::isKeyPressed(uint32_t scanCode, bool* pressed) {
    if (pressed == nullptr) return false;
    if (scanCode == 0 || scanCode >= held.size()) {
        *pressed = false;
        return false;
    }
    bool byPad = false;
    for (const auto& [id, pad] : pads) byPad = byPad || padHolds(pad, scanCode);
    *pressed = held[scanCode] || tapped[scanCode] || byPad;
    return true;
}

void CEngineInput::keyEvent(const SDL_KeyboardEvent& event) {
    uint32_t code = pcScanCode(event.keysym.scancode);
    if (code == 0) return;
    if (event.state == SDL_PRESSED) {
        if (!held[code] && controls.keyStops(code)) ++stops;
        if (!held[code]) tapped[code] = true;
        held[code] = true;
    } else {
        held[code] = false;
    }
}

void CEngineInput::reset() {
    held.fill(false);
    tapped.fill(false);
}

// Any bound action of that code whose button is held or whose stick way is pushed past the
// dead zone.
bool CEngineInput::padHolds(const TPad& pad, uint32_t code) const {
    for (const TBoundAction& action : controls.actions()) {
        if (action.scanCode != code) continue;
        if (action.padButton != kEnginePadNone && ((pad.buttons >> action.padButton) & 1u) != 0) return true;
        if (action.stick == kEngineStickLeft && pad.stickX < -kStickDeadZone) return true;
        if (action.stick == kEngineStickRight && pad.stickX > kStickDeadZone) return true;
    }
    return false;
}

void CEngineInput::updatePad(TPad& pad, const TPad& next) {
    // Start and B always stop: B ends a ride only from the pause screen, but on the loading
    // frame it stops, like Start.
    if ((next.buttons & ~pad.buttons & controls.padStopButtons()) != 0) ++stops;
    for (const TBoundAction& action : controls.actions())
        if (!padHolds(pad, action.scanCode) && padHolds(next, action.scanCode)) tapped[action.scanCode] = true;
    pad = next;
}

void CEngineInput::controllerEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: addPad(event.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: removePad(event.cdevice.which); break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            auto found = pads.find(event.cbutton.which);
            if (found == pads.end() || event.cbutton.button >= 32) break;
            TPad next = found->second;
            const uint32_t bit = 1u << event.cbutton.button;
            next.buttons = event.cbutton.state == SDL_PRESSED ? next.buttons | bit : next.buttons & ~bit;
            updatePad(found->second, next);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            auto found = pads.find(event.caxis.which);
            if (found == pads.end() || event.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX) break;
            TPad next = found->second;
            next.stickX = event.caxis.value;
            updatePad(found->second, next);
            break;
        }
        default: break;
    }
}

void CEngineInput::addPad(int deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) {
        ENGINE_LOG(kLogWarning, "Game controller %d could not be opened: %s", deviceIndex, SDL_GetError());
        return;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (pads.count(id) != 0) {  // announced twice (present at start and plugged in): one is enough
        SDL_GameControllerClose(controller);
        return;
    }
    // Whatever is held as it comes in is held, but not a press: plugging in a pad with a thumb
    // on Start should not pause the ride.
    TPad pad {controller, 0, SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX)};
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX && button < 32; ++button)
        if (SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button)) != 0)
            pad.buttons |= 1u << button;
    pads.emplace(id, pad);
    const char* name = SDL_GameControllerName(controller);
    ENGINE_LOG(kLogInfo, "Game controller plugged in: %s", name != nullptr ? name : "(no name)");
}

void CEngineInput::removePad(SDL_JoystickID id) {
    auto found = pads.find(id);
    if (found == pads.end()) return;
    // What it held is let go; the keyboard and the other pads carry on as they were.
    SDL_GameControllerClose(found->second.controller);
    pads.erase(found);
    ENGINE_LOG(kLogInfo, "Game controller unplugged");
}

void CEngineInput::openControllers() {
    if (controllersStarted) return;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        ENGINE_LOG(kLogWarning, "No game controllers (%s); the keyboard still plays", SDL_GetError());
        return;
    }
    controllersStarted = true;
}

void CEngineInput::closeControllers() {
    for (auto& [id, pad] : pads) SDL_GameControllerClose(pad.controller);
    pads.clear();
    if (controllersStarted) {
        // Only our share: the audio library, or whoever loaded us, may hold SDL's joysticks too.
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        controllersStarted = false;
    }
}
