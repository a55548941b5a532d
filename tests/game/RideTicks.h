// Drives a ride tick by tick through the recording engine and the scripted song: each tick can
// hold keys, set up the ride before the process call and look at it right after.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "game/Game.h"
#include "game/RideHistory.h"
#include "tests/fakes/EngineRecord.h"
#include "tests/fakes/RideFolder.h"
#include "tests/fakes/ScriptedAudio.h"
#include "tests/game/ScriptedSong.h"

constexpr uint32_t kEscape = 1;
constexpr uint32_t kEnter = 28;
constexpr uint32_t kSpace = 57;
constexpr uint32_t kLeft = 203;
constexpr uint32_t kRight = 205;

struct Tick {
    std::vector<uint32_t> keys;              // held during this tick
    std::function<void(CGame&)> before;      // runs before the process call
    std::function<void(CGame&)> after;       // runs right after it
};

class RideTicks : public ::testing::Test {
protected:
    void SetUp() override {
        engineRecord().reset();
        audioScript().reset();
        rideHistory() = TRideHistory{};
        folder.installEngine(RECORDING_ENGINE);
        engineRecord().recordDrawing = false;  // 8192 dots a frame; the overlay tests turn it on
        song.install();
    }

    // A whole ride of ticks.size() process ticks (fewer if it quits); returns the finished ride.
    std::unique_ptr<CGame> ride(const std::vector<Tick>& ticks) {
        EngineRecord& record = engineRecord();
        record.ticks = static_cast<uint32_t>(ticks.size());
        record.keyPressed = [this](uint32_t code) {
            if (steering && steering(game(), code)) return true;
            return std::find(held.begin(), held.end(), code) != held.end();
        };
        record.beforeTick = [&](uint32_t t) {
            held = ticks[t].keys;
            if (ticks[t].before) ticks[t].before(game());
        };
        record.afterTick = [&](uint32_t t) {
            if (ticks[t].after) ticks[t].after(game());
        };
        auto finished = std::make_unique<CGame>(0, false, "song.mp3", clock);
        record.beforeTick = nullptr;
        record.afterTick = nullptr;
        held.clear();
        return finished;
    }

    static CGame& game() { return *static_cast<CGame*>(engineRecord().game); }

    static TTrekRing ring(float z, bool coarse = false) {
        TTrekRing r{};
        r.dataRef = -1;
        r.coarse = coarse;
        r.z = z;
        return r;
    }
    static TTrekRing starRing(float angle, uint8_t colour, float z = -3.5f) {
        TTrekRing r = ring(z);
        r.hasStar = true;
        r.starAngle = angle;
        r.starColour = colour;
        return r;
    }
    static TTrekRing wallRing(int32_t dataRef, float phase, bool coarse, float z = -3.5f) {
        TTrekRing r = ring(z, coarse);
        r.dataRef = dataRef;
        r.phase = phase;
        return r;
    }
    // A snapshot whose listed bands stand at `value`, all others at 0.
    static TTrekData snapshot(std::initializer_list<int> bands, float value = 0.01f, uint32_t level = 1) {
        TTrekData d{};
        for (int b : bands) d.bandValues[b] = value;
        d.level = level;
        return d;
    }

    RideFolder folder;
    ScriptedSong song;
    TRideClock clock;  // what the ride times itself by; empty: the steady clock
    std::vector<uint32_t> held;
    // Keys held by the ride's own ticks rather than the engine's: asked at every key read, with
    // the ride as it then stands (its frameCounter says which tick of the song it is riding).
    std::function<bool(const CGame&, uint32_t code)> steering;
};
