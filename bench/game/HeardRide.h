// What the benchmarks that ride a real song through the game share: a throw-away program folder
// with the recording engine where the game looks for its engine, and a ride that hears the song
// through a decode channel the bench moves on before each tick (one level reading, and the tick's
// own spectrum fetch), as the demo song's ride tests do, so every ride hears the song at the same
// ticks whatever the machine's speed. Included by one source file of each benchmark program.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/Game.h"
#include "game/MusicAnalysis.h"
#include "game/RideHistory.h"
#include "tests/fakes/EngineRecord.h"

// The bench runs inside the folder while it lives.
struct THeardRideFolder {
    explicit THeardRideFolder(const char* bench) {
        std::string pattern = (std::filesystem::temp_directory_path() / "sonorail-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "%s: mkdtemp failed\n", bench);
            std::exit(1);
        }
        path = pattern;
        std::filesystem::create_directories(path / "engine");
        std::filesystem::copy_file(RECORDING_ENGINE, path / "engine" / "libVoxlane.so");
        std::filesystem::current_path(path);
    }
    ~THeardRideFolder() {
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

struct THeardRide {
    // Which key to hold for the coming tick (0: none); empty: hands off.
    std::function<uint32_t(const CGame&)> steer;
    // Once the song is analysed, before the first tick.
    std::function<void(CGame&)> started;
    // After each tick's frame, with the engine calls of that frame.
    std::function<void(const CGame&)> seen;
    bool drawing = false;  // record the drawing calls too
    uint32_t ticks = 20000;  // at most; the ride ends with the song
    // Filled by the ride: how far the song was heard, and its bytes per second.
    uint64_t heardBytes = 0;
    uint64_t bytesPerSecond = 0;
    double heardSeconds() const {
        return bytesPerSecond > 0 ? static_cast<double>(heardBytes) / static_cast<double>(bytesPerSecond) : 0.0;
    }
};

// One ride of the song with the ride options as they are set; returns the ride once it is over.
inline std::unique_ptr<CGame> rideHearing(const std::string& song, const char* bench, THeardRide& how) {
    rideHistory() = TRideHistory{};
    EngineRecord& record = engineRecord();
    record.reset();
    record.recordDrawing = how.drawing;
    record.ticks = how.ticks;
    AudioHandle heard = 0;
    uint32_t held = 0;
    how.heardBytes = 0;
    record.keyPressed = [&](uint32_t code) { return code == held; };
    record.beforeTick = [&](uint32_t tick) {
        CGame& game = *static_cast<CGame*>(engineRecord().game);
        if (tick == 0) {
            heard = openMusic(song, kAudioDecodeOnly, kAudioDecodeOnly);
            if (heard == 0) {
                std::fprintf(stderr, "%s: cannot decode %s\n", bench, song.c_str());
                std::exit(1);
            }
            game.musicChannel = heard;
            how.bytesPerSecond = audioSecondsToBytes(heard, 1.0);
            if (how.started) how.started(game);
        } else if (how.seen) {
            how.seen(game);  // the frame after the previous tick has been drawn
        }
        engineRecord().calls.clear();
        audioLevel(heard);
        how.heardBytes = std::max(how.heardBytes, audioPositionBytes(heard, kAudioPositionBytes));
        held = how.steer ? how.steer(game) : 0;
    };
    auto game = std::make_unique<CGame>(0, false, song.c_str());
    record.beforeTick = nullptr;
    if (heard != 0) audioFreeStream(heard);
    return game;
}
