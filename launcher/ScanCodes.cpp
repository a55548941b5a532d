#include "launcher/ScanCodes.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <iterator>

namespace {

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

// Linux input codes past 88, which no longer match set 1: the keys behind the 0xE0 prefix.
struct TCodePair {
    uint32_t from;
    uint32_t to;
};
constexpr TCodePair kExtendedEvdevCodes[] = {
    {96, 0x9C},  {97, 0x9D},  {98, 0xB5},  {99, 0xB7},  {100, 0xB8}, {102, 0xC7}, {103, 0xC8},
    {104, 0xC9}, {105, 0xCB}, {106, 0xCD}, {107, 0xCF}, {108, 0xD0}, {109, 0xD1}, {110, 0xD2},
    {111, 0xD3}, {119, 0xC5}, {125, 0xDB}, {126, 0xDC}, {127, 0xDD},
};

// Qt keys on a US layout, shifted characters on their unshifted key.
constexpr TCodePair kQtKeys[] = {
    {Qt::Key_Escape, 0x01}, {Qt::Key_1, 0x02}, {Qt::Key_Exclam, 0x02}, {Qt::Key_2, 0x03}, {Qt::Key_At, 0x03},
    {Qt::Key_3, 0x04}, {Qt::Key_NumberSign, 0x04}, {Qt::Key_4, 0x05}, {Qt::Key_Dollar, 0x05},
    {Qt::Key_5, 0x06}, {Qt::Key_Percent, 0x06}, {Qt::Key_6, 0x07}, {Qt::Key_AsciiCircum, 0x07},
    {Qt::Key_7, 0x08}, {Qt::Key_Ampersand, 0x08}, {Qt::Key_8, 0x09}, {Qt::Key_Asterisk, 0x09},
    {Qt::Key_9, 0x0A}, {Qt::Key_ParenLeft, 0x0A}, {Qt::Key_0, 0x0B}, {Qt::Key_ParenRight, 0x0B},
    {Qt::Key_Minus, 0x0C}, {Qt::Key_Underscore, 0x0C}, {Qt::Key_Equal, 0x0D}, {Qt::Key_Plus, 0x0D},
    {Qt::Key_Backspace, 0x0E}, {Qt::Key_Tab, 0x0F}, {Qt::Key_Backtab, 0x0F}, {Qt::Key_Q, 0x10},
    {Qt::Key_W, 0x11}, {Qt::Key_E, 0x12}, {Qt::Key_R, 0x13}, {Qt::Key_T, 0x14}, {Qt::Key_Y, 0x15},
    {Qt::Key_U, 0x16}, {Qt::Key_I, 0x17}, {Qt::Key_O, 0x18}, {Qt::Key_P, 0x19}, {Qt::Key_BracketLeft, 0x1A},
    {Qt::Key_BraceLeft, 0x1A}, {Qt::Key_BracketRight, 0x1B}, {Qt::Key_BraceRight, 0x1B},
    {Qt::Key_Return, 0x1C}, {Qt::Key_Control, 0x1D}, {Qt::Key_A, 0x1E}, {Qt::Key_S, 0x1F},
    {Qt::Key_D, 0x20}, {Qt::Key_F, 0x21}, {Qt::Key_G, 0x22}, {Qt::Key_H, 0x23}, {Qt::Key_J, 0x24},
    {Qt::Key_K, 0x25}, {Qt::Key_L, 0x26}, {Qt::Key_Semicolon, 0x27}, {Qt::Key_Colon, 0x27},
    {Qt::Key_Apostrophe, 0x28}, {Qt::Key_QuoteDbl, 0x28}, {Qt::Key_QuoteLeft, 0x29},
    {Qt::Key_AsciiTilde, 0x29}, {Qt::Key_Shift, 0x2A}, {Qt::Key_Backslash, 0x2B}, {Qt::Key_Bar, 0x2B},
    {Qt::Key_Z, 0x2C}, {Qt::Key_X, 0x2D}, {Qt::Key_C, 0x2E}, {Qt::Key_V, 0x2F}, {Qt::Key_B, 0x30},
    {Qt::Key_N, 0x31}, {Qt::Key_M, 0x32}, {Qt::Key_Comma, 0x33}, {Qt::Key_Less, 0x33},
    {Qt::Key_Period, 0x34}, {Qt::Key_Greater, 0x34}, {Qt::Key_Slash, 0x35}, {Qt::Key_Question, 0x35},
    {Qt::Key_Alt, 0x38}, {Qt::Key_Space, 0x39}, {Qt::Key_CapsLock, 0x3A}, {Qt::Key_F1, 0x3B},
    {Qt::Key_F2, 0x3C}, {Qt::Key_F3, 0x3D}, {Qt::Key_F4, 0x3E}, {Qt::Key_F5, 0x3F}, {Qt::Key_F6, 0x40},
    {Qt::Key_F7, 0x41}, {Qt::Key_F8, 0x42}, {Qt::Key_F9, 0x43}, {Qt::Key_F10, 0x44},
    {Qt::Key_NumLock, 0x45}, {Qt::Key_ScrollLock, 0x46}, {Qt::Key_F11, 0x57}, {Qt::Key_F12, 0x58},
    {Qt::Key_Enter, 0x9C}, {Qt::Key_AltGr, 0xB8}, {Qt::Key_Print, 0xB7}, {Qt::Key_Pause, 0xC5},
    {Qt::Key_Home, 0xC7}, {Qt::Key_Up, 0xC8}, {Qt::Key_PageUp, 0xC9}, {Qt::Key_Left, 0xCB},
    {Qt::Key_Right, 0xCD}, {Qt::Key_End, 0xCF}, {Qt::Key_Down, 0xD0}, {Qt::Key_PageDown, 0xD1},
    {Qt::Key_Insert, 0xD2}, {Qt::Key_Delete, 0xD3}, {Qt::Key_Meta, 0xDB}, {Qt::Key_Super_L, 0xDB},
    {Qt::Key_Super_R, 0xDC}, {Qt::Key_Menu, 0xDD},
};

// The same keys on the keypad, which Qt tells apart only by a modifier.
constexpr TCodePair kQtKeypadKeys[] = {
    {Qt::Key_7, 0x47}, {Qt::Key_Home, 0x47}, {Qt::Key_8, 0x48}, {Qt::Key_Up, 0x48}, {Qt::Key_9, 0x49},
    {Qt::Key_PageUp, 0x49}, {Qt::Key_Minus, 0x4A}, {Qt::Key_4, 0x4B}, {Qt::Key_Left, 0x4B},
    {Qt::Key_5, 0x4C}, {Qt::Key_Clear, 0x4C}, {Qt::Key_6, 0x4D}, {Qt::Key_Right, 0x4D},
    {Qt::Key_Plus, 0x4E}, {Qt::Key_1, 0x4F}, {Qt::Key_End, 0x4F}, {Qt::Key_2, 0x50}, {Qt::Key_Down, 0x50},
    {Qt::Key_3, 0x51}, {Qt::Key_PageDown, 0x51}, {Qt::Key_0, 0x52}, {Qt::Key_Insert, 0x52},
    {Qt::Key_Period, 0x53}, {Qt::Key_Delete, 0x53}, {Qt::Key_Asterisk, 0x37}, {Qt::Key_Slash, 0xB5},
    {Qt::Key_Enter, 0x9C},
};

template <std::size_t N>
uint32_t lookUp(const TCodePair (&table)[N], uint32_t from) {
    for (const TCodePair& pair : table)
        if (pair.from == from) return pair.to;
    return 0;
}

// X keycodes are the Linux input codes moved up by 8.
constexpr uint32_t kXKeycodeOffset = 8;
constexpr uint32_t kLastSet1EvdevCode = 88;

}  // namespace

bool isRideScanCode(uint32_t code) { return !scanCodeName(code).isEmpty(); }

QString scanCodeName(uint32_t code) {
    for (const TScanCodeName& key : kScanCodes)
        if (key.code == code) return QString::fromLatin1(key.name);
    return {};
}

uint32_t scanCodeOfXKeycode(uint32_t keycode) {
    if (keycode <= kXKeycodeOffset) return 0;
    const uint32_t evdev = keycode - kXKeycodeOffset;
    const uint32_t code = evdev <= kLastSet1EvdevCode ? evdev : lookUp(kExtendedEvdevCodes, evdev);
    return isRideScanCode(code) ? code : 0;
}

uint32_t scanCodeOfQtKey(int key, bool keypad) {
    uint32_t code = keypad ? lookUp(kQtKeypadKeys, static_cast<uint32_t>(key)) : 0;
    if (code == 0) code = lookUp(kQtKeys, static_cast<uint32_t>(key));
    return isRideScanCode(code) ? code : 0;
}

uint32_t scanCodeOfKeyEvent(const QKeyEvent& event) {
    const QString platform = QGuiApplication::platformName();
    if (event.nativeScanCode() != 0 && (platform == "xcb" || platform.startsWith("wayland")))
        return scanCodeOfXKeycode(event.nativeScanCode());
    return scanCodeOfQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}
