// What the test engines saw. Lives in its own shared library so that the test program and a
// test engine loaded (and released) at run time share one record.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "external/Engine.h"

struct EngineRecord {
    std::vector<std::string> calls;  // one line per engine call, in order
    uint32_t ticks = 3;              // process + render pairs run performs before free, unless quit
    std::function<void(uint32_t tick)> beforeTick;  // scripts keys or audio before each process call
    std::function<void(uint32_t tick)> afterTick;   // looks at the ride right after each process call
    std::function<bool(uint32_t scanCode)> keyPressed = [](uint32_t) { return false; };
    EngineWindowParams windowParams;  // what getWindowParams reports (initialise copies into it)
    bool recordDrawing = true;        // 2D, 3D and font calls; off to keep long runs small
    // The scene's OpenGL state calls too (matrix, enables, colour, moves), in programs that link
    // fakes/RecordingGl.cpp; off unless a test asks.
    bool recordGl = false;
    bool emptyPack = false;           // load finds nothing: every resource comes back null
    bool noWindow = false;            // run returns at once, calling nothing (no display, no OpenGL)
    void* game = nullptr;             // the parameter the procedures were registered with
    // Ours: the progress subsystem is handed out only when offered. Each showProgress call is
    // noted as "showProgress <fraction>" and timed by progressClock (a test hands in the clock
    // it steps); cancelAt asks to stop at that call (from 0).
    bool offerProgress = false;
    std::function<bool(uint32_t call)> cancelAt = [](uint32_t) { return false; };
    std::function<std::chrono::steady_clock::time_point()> progressClock = &std::chrono::steady_clock::now;
    std::vector<float> progressFractions;
    std::vector<std::chrono::steady_clock::time_point> progressTimes;
    std::string progressLines;  // the last setProgressLines
    // Ours: the controls subsystem, handed out only when offered; it reports `controllers`
    // game controllers open, and notes the game's bindings.
    bool offerControls = false;
    uint32_t controllers = 0;

    void reset() { *this = EngineRecord{}; }
    // Calls whose line starts with prefix, in order.
    std::vector<std::string> starting(const std::string& prefix) const;
    size_t count(const std::string& line) const;
};

EngineRecord& engineRecord();
