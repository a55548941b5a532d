/*
 * Turns raw input codes into names shown to the player. Keyboard scan codes are found by a linear
 * search of a sparse table, while controller buttons index straight into an array sized by the
 * engine's button count. Both return null for a code they do not know, so callers must handle a
 * missing name.
 */
#include "game/KeyNames.h"

#include "external/Engine.h"

namespace {

// One entry of the scan-code table, pairing a code with the text shown for it.
struct TScanCodeName {
    uint32_t code;
    const char* name;
};

// The engine's key table (engine/Input.cpp), with a name for each.
constexpr TScanCodeName kScanCodes[] = {
    {0x01, "Escape"}, {0x02, "1"}, {0x03, "2"}, {0x04, "3"}, {0x05, "4"}, {0x06, "5"}, {0x07, "6"},
    {0x08, "7"}, {0x09, "8"}, {0x0A, "9"}, {0x0B, "0"}, {0x0C, "-"}, {0x0D, "="}, {0x0E, "Backspace"},
    {0x0F, "Tab"}, {0x10, "Q"}, {0x11, "W"}, {0x12, "E"}, {0x13, "R"}, {0x14, "T"}, {0x15, "Y"},
    {0x16, "U"}, {0x17, "I"}, {0x18, "O"}, {0x19, "P"}, {0x1A, "["}, {0x1B, "]"}, {0x1C, "Enter"},
    {0x1D, "Left Ctrl"}, {0x1E, "A"}, {0x1F, "S"}, {0x20, "D"}, {0x21, "F"}, {0x22, "G"}, {0x23, "H"},
    {0x24, "J"}, {0x25, "K"}, {0x26, "L"}, {0x27, ";"}, {0x28, "'"}, {0x29, "`"}, {0x2A, "Left Shift"},
    {0x2B, "\\"}, {0x2C, "Z"}, {0x2D, "X"}, {0x2E, "C"}, {0x2F, "V"}, {0x30, "B"}, {0x31, "N"},
    {0x32, "M"}, {0x33, ","}, {0x34, "."}, {0x35, "/"}, {0x36, "Right Shift"}, {0x37, "Keypad *"},
    {0x38, "Left Alt"}, {0x39, "Space"}, {0x3A, "Caps Lock"}, {0x3B, "F1"}, {0x3C, "F2"}, {0x3D, "F3"},
    {0x3E, "F4"}, {0x3F, "F5"}, {0x40, "F6"}, {0x41, "F7"}, {0x42, "F8"}, {0x43, "F9"}, {0x44, "F10"},
    {0x45, "Num Lock"}, {0x46, "Scroll Lock"}, {0x47, "Keypad 7"}, {0x48, "Keypad 8"}, {0x49, "Keypad 9"},
    {0x4A, "Keypad -"}, {0x4B, "Keypad 4"}, {0x4C, "Keypad 5"}, {0x4D, "Keypad 6"}, {0x4E, "Keypad +"},
    {0x4F, "Keypad 1"}, {0x50, "Keypad 2"}, {0x51, "Keypad 3"}, {0x52, "Keypad 0"}, {0x53, "Keypad ."},
    {0x56, "< >"}, {0x57, "F11"}, {0x58, "F12"},
    {0x9C, "Keypad Enter"}, {0x9D, "Right Ctrl"}, {0xB5, "Keypad /"}, {0xB7, "Print Screen"},
    {0xB8, "Right Alt"}, {0xC5, "Pause"}, {0xC7, "Home"}, {0xC8, "Up"}, {0xC9, "Page Up"}, {0xCB, "Left"},
    {0xCD, "Right"}, {0xCF, "End"}, {0xD0, "Down"}, {0xD1, "Page Down"}, {0xD2, "Insert"}, {0xD3, "Delete"},
    {0xDB, "Left Super"}, {0xDC, "Right Super"}, {0xDD, "Menu"},
};

// Indexed by the button number itself, so the order must match the engine's button numbering; any
// slots past the listed names are null.
const char* const kPadButtonNames[kEnginePadButtonCount] = {
    "A",     "B",          "X",           "Y",          "Back",          "Guide",
    "Start", "Left stick press", "Right stick press", "Left shoulder", "Right shoulder",
    "D-pad up", "D-pad down", "D-pad left", "D-pad right",
};

}  // namespace

const char* scanCodeKeyName(uint32_t code) {
    // A linear search in which the first matching code wins; gaps in the table, such as 0x54, fall
    // through to null.
    for (const TScanCodeName& key : kScanCodes)
        if (key.code == code) return key.name;
    return nullptr;
}

const char* padButtonKeyName(uint32_t button) {
    // The argument is unsigned, so this one bound check also rejects values that would be negative
    // as signed integers.
    return button < kEnginePadButtonCount ? kPadButtonNames[button] : nullptr;
}
