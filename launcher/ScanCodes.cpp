/*
 * Turns a pressed key into the PC set-1 scan code the ride reads, and names codes, actions and pad
 * buttons for display. On xcb and wayland the native key number is used: it is the Linux input
 * code plus 8, and the input code passes through unchanged up to 88 or goes through a table above
 * that. Elsewhere the Qt key is looked up, in the keypad table first when the keypad modifier is
 * set, then in the main table. A result is kept only when the engine has a name for it, and 0
 * means no usable key.
 */
#include "launcher/ScanCodes.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <iterator>

#include "game/KeyNames.h"
#include "records/StoredOptions.h"

namespace {

// Linux input codes past 88, which no longer match set 1: the keys behind the 0xE0 prefix.
struct TCodePair {
    // The code looked up.
    uint32_t from;
    // The set-1 code it gives.
    uint32_t to;
};
// Input codes above 88 that are not listed here map to 0.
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

// A linear scan in which the first pair whose from matches wins. It returns 0 when none does, the
// same value the scanCodeOf functions give for a key they cannot use.
template <std::size_t N>
uint32_t lookUp(const TCodePair (&table)[N], uint32_t from) {
    for (const TCodePair& pair : table)
        if (pair.from == from) return pair.to;
    return 0;
}

// X keycodes are the Linux input codes moved up by 8.
constexpr uint32_t kXKeycodeOffset = 8;
// Input codes up to this one are taken as set-1 codes as they are.
constexpr uint32_t kLastSet1EvdevCode = 88;

}  // namespace

// A code counts as the engine's exactly when it has a key name.
bool isRideScanCode(uint32_t code) { return scanCodeKeyName(code) != nullptr; }

// Names are Latin-1 text, and a code without a name reads as an empty string.
QString scanCodeName(uint32_t code) { return QString::fromLatin1(scanCodeKeyName(code)); }

QString actionName(int action) { return QString::fromLatin1(rideActionName(action)); }

QString padButtonName(uint32_t button) { return QString::fromLatin1(padButtonKeyName(button)); }

// Keycodes of 8 or less have no input code and give 0. For example, keycode 30 gives input code
// 22, which is kept as it is, while keycode 112 gives 104, which the extended table turns into
// 0xC9.
uint32_t scanCodeOfXKeycode(uint32_t keycode) {
    if (keycode <= kXKeycodeOffset) return 0;
    const uint32_t evdev = keycode - kXKeycodeOffset;
    const uint32_t code = evdev <= kLastSet1EvdevCode ? evdev : lookUp(kExtendedEvdevCodes, evdev);
    return isRideScanCode(code) ? code : 0;
}

// Keypad keys try the keypad table and fall back to the main one. A keypad Key_Enter gives 0x9C
// from the keypad table, while a keypad Key_Equal, which that table lacks, gives the main table's
// 0x0D.
uint32_t scanCodeOfQtKey(int key, bool keypad) {
    uint32_t code = keypad ? lookUp(kQtKeypadKeys, static_cast<uint32_t>(key)) : 0;
    if (code == 0) code = lookUp(kQtKeys, static_cast<uint32_t>(key));
    return isRideScanCode(code) ? code : 0;
}

// The native number is used only when it is nonzero and the platform name is xcb or starts with
// wayland, such as "wayland-egl". Otherwise the Qt key and its keypad modifier decide.
uint32_t scanCodeOfKeyEvent(const QKeyEvent& event) {
    const QString platform = QGuiApplication::platformName();
    if (event.nativeScanCode() != 0 && (platform == "xcb" || platform.startsWith("wayland")))
        return scanCodeOfXKeycode(event.nativeScanCode());
    return scanCodeOfQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}
