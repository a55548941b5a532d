// The keyboard as the ride knows it: PC set-1 scan codes (extended keys with their top bit set),
// the names the launcher shows for them, and the code of a key pressed in a Qt window.
#pragma once

#include <QString>

#include <cstdint>

class QKeyEvent;

// True for the keys the engine reads; any other code never reaches a ride.
bool isRideScanCode(uint32_t code);

// "Left", "Escape", "A", "F1"...; empty for a code the engine does not know. Shown from the code
// alone, so a stored key reads the same after a restart whatever the keyboard layout.
QString scanCodeName(uint32_t code);
// What the dialog and the messages call each action, in TRideAction order.
QString actionName(int action);
// "A", "Start", "D-pad left"...; empty for a number that is no button.
QString padButtonName(uint32_t button);

// The key's place on the keyboard, or 0 when the engine does not know it. Taken from the
// platform's own key number where it gives one (xcb, wayland), else from the key's meaning on a
// US layout (synthesised events, the offscreen platform).
uint32_t scanCodeOfKeyEvent(const QKeyEvent& event);
uint32_t scanCodeOfXKeycode(uint32_t keycode);
uint32_t scanCodeOfQtKey(int key, bool keypad);
