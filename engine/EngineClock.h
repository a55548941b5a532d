// The clocks the engine's loop runs by: one its ticks and frames are timed by and waited on, and
// one that goes on while the machine sleeps, by which it tells that the player was away. The
// real ones unless a test hands in clocks it steps itself (EngineUseClock in Exports.cpp).
#pragma once

#include <chrono>
#include <functional>

struct TEngineClock {
    using TimePoint = std::chrono::steady_clock::time_point;
    std::function<TimePoint()> now;
    std::function<void(TimePoint)> sleepUntil;
    std::function<double()> bootSeconds;  // seconds, counting time asleep

    static TEngineClock real();
};
