// What one frame and one tick of a ride cost. A 1920 x 1080 window with a real OpenGL context
// (Mesa's software renderer under Xvfb), 32 wall rings with every segment blocked, and a
// stand-in engine whose own calls do nothing, so the figures are the game's code plus the
// driver. The game's own share is the same render call with no context current, where every
// OpenGL entry point returns at once.
#include <GL/gl.h>
#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "bench/game/BenchRide.h"
#include "game/Game.h"
#include "game/GameProcedures.h"
#include "game/RingPath.h"

int main() {
    const auto [window, context] = openBenchWindow("bench_ride");
    if (window == nullptr) return 1;
    const GLubyte* name = glGetString(GL_RENDERER);
    const std::string renderer = name != nullptr ? reinterpret_cast<const char*>(name) : "unknown renderer";

    TBenchEngine engine;
    std::unique_ptr<CGame> ride = idleRide();
    if (ride == nullptr) return 1;
    CGame& game = *ride;
    engine.plugInto(game, false);
    game.combo = 3;
    game.comboColour = 1;
    game.score = 12345;
    wallTunnel(game);

    auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gameRender(&game);
        glFinish();
    };
    auto clearOnly = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
    };
    for (int i = 0; i < 20; ++i) frame();
    const double withDriver = medianMicros(15, 20, frame);
    const double clearing = medianMicros(15, 20, clearOnly);
    game.hitTimer = 30;  // wireframe
    const double wireframe = medianMicros(15, 20, frame);
    game.hitTimer = -1;

    SDL_GL_MakeCurrent(window, nullptr);  // from here every OpenGL call returns at once
    const double ownCode = medianMicros(15, 200, [&] { gameRender(&game); });

    // Ticks: a long song so dataIndex never runs out, with walls and stars coming in.
    std::vector<TTrekData> song(200000);
    for (size_t k = 0; k < song.size(); ++k) {
        for (int b = 0; b < kBandCount; ++b) song[k].bandValues[b] = 0.004f * static_cast<float>((k + b) % 5);
        song[k].level = static_cast<uint32_t>(k * 7919u);
    }
    game.trekData = std::move(song);
    game.chunkBytes = 1455;
    for (TTrekRing& ring : game.trekRings) ring.dataRef = -1;
    const uint32_t serialBefore = game.ringSerial;
    const double tick = medianMicros(15, 5000, [&] { gameProcess(&game); });
    const uint32_t ringsMade = game.ringSerial - serialBefore;

    std::printf("render, 32 wall rings (every segment blocked) + preview ring + overlay, 1920x1080, %s:\n",
                renderer.c_str());
    std::printf("  frame incl. driver (render call + glFinish, clear excluded): %8.3f ms\n",
                (withDriver - clearing) / 1000.0);
    std::printf("  same frame in wireframe (hit):                               %8.3f ms\n",
                (wireframe - clearing) / 1000.0);
    std::printf("  game's own code (no context, GL calls return at once):       %8.3f ms   goal <= 0.5 ms\n",
                ownCode / 1000.0);
    std::printf("  driver's share:                                               %8.3f ms (%.0f%%)\n",
                (withDriver - clearing - ownCode) / 1000.0,
                100.0 * (withDriver - clearing - ownCode) / (withDriver - clearing));
    std::printf("process tick:                                                  %8.3f us   goal <= 50 us\n", tick);
    std::printf("  (%u rings recycled over %d ticks)\n", ringsMade, 15 * 5000);
    benchSummary("render: the game's own code per frame", ownCode <= 500, "<= 0.5 ms",
                 "%.3f ms of a %.2f ms frame (32 wall rings, 1920x1080)", ownCode / 1000.0,
                 (withDriver - clearing) / 1000.0);
    benchSummary("process tick", tick <= 50, "<= 50 us", "%.2f us", tick);

    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
