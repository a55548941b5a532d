// What a key or a controller button is called wherever the player reads it: the Keys dialog,
// the Options page's help and the ride's own texts. One table, so the ride says what the dialog
// showed. No Qt: the game and the engine's texts take these too.
#pragma once

#include <cstdint>

// "Left", "Escape", "A", "F1"... for a PC set-1 scan code the engine reads; null for any other
// code. Named from the code alone, so a stored key reads the same whatever the keyboard layout.
const char* scanCodeKeyName(uint32_t code);

// "A", "Start", "D-pad left"... for a kEnginePad* button; null for a number that is no button.
const char* padButtonKeyName(uint32_t button);
