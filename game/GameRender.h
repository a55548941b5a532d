// The two halves of the render procedure: the 3D scene, then the 2D overlay over it.
#pragma once

#include <cstdint>

#include "game/Game.h"

// Draws the tunnel, the preview ring, the stars and the glider; returns the window record it
// fetched for the overlay.
EngineWindowParams drawScene(const CGame& game);
// Draws the hit flash, the spectrum dots, score, combo, penalty and pause texts.
void drawOverlay(const CGame& game, uint32_t width, uint32_t height);
