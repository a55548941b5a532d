// What the ghost of the best ride costs: the game's own CPU per frame with the ghost and the lead
// on against the same frame with them off, and the memory the ride's recording holds for a
// 10-minute song and for one at the 3-hour analysis cap. The frame is bench_ride's (32 wall
// rings at 1920 x 1080, no OpenGL context current, so every OpenGL call returns at once and
// what is timed is the game's code); the ghost is 10 minutes of a scripted ride, met mid-song.
#include <SDL.h>

#include <cstdio>
#include <random>
#include <vector>

#include "bench/BenchSummary.h"
#include "bench/game/BenchRide.h"
#include "game/GameProcedures.h"
#include "game/RideRecording.h"

namespace {

constexpr double kTickSeconds = 0.033;

// A ride as a player steers it, into a recording reserved as init reserves it for a song of
// `seconds`: runs of 5 to 40 ticks holding left, right or nothing (6 degrees a tick), and a
// score that changes every 45 ticks (about 1.5 s), mostly a star, every fifth a wall.
TRideRecording scriptedRide(CGame& game, double seconds) {
    game.recording = TRideRecording{};
    game.musicIdentity.seconds = seconds;
    reserveRecording(game);
    const auto ticks = static_cast<uint32_t>(seconds / kTickSeconds);
    std::mt19937 random(35);
    std::uniform_int_distribution<int> runLength(5, 40), key(-1, 1);
    float angle = 270.0f;
    int32_t score = 0;
    int held = 0, left = 0;
    game.recording.record(angle, score);
    for (uint32_t tick = 1; tick <= ticks; ++tick) {
        if (left-- == 0) {
            held = key(random);
            left = runLength(random);
        }
        angle += 6.0f * static_cast<float>(held);
        if (angle < 0.0f) angle += 360.0f;
        if (angle > 360.0f) angle -= 360.0f;
        if (tick % 45 == 0) score += tick % 225 == 0 ? -100 : 150;
        game.recording.record(angle, score);
    }
    return std::move(game.recording);
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const auto [window, context] = openBenchWindow("bench_ghost");
    if (window == nullptr) return 1;

    TBenchEngine engine;
    std::unique_ptr<CGame> ride = idleRide();
    if (ride == nullptr) return 1;
    CGame& game = *ride;
    engine.plugInto(game, true);
    game.combo = 3;
    game.comboColour = 1;
    wallTunnel(game);

    // Memory first: 10 minutes and the cap, reserved from the song's length as a ride does; and
    // the cap again with the length unknown, where the recording grows as it goes.
    const TRideRecording tenMinutes = scriptedRide(game, 600.0);
    const TRideRecording cap = scriptedRide(game, 10800.0);
    TRideRecording unknownLength;
    {
        const TRideRecording steered = scriptedRide(game, 10800.0);
        for (uint32_t tick = 0; tick < steered.tickCount(); ++tick)
            unknownLength.record(steered.angleAt(tick), steered.scoreAt(tick));
    }

    // The frame: the ghost 10 minutes long, met 5 minutes in, the score 1200 behind it.
    game.ghost = std::make_shared<const TRideRecording>(tenMinutes);
    game.frameCounter = 9000;
    game.score = game.ghost->scoreAt(game.frameCounter) - 1200;
    SDL_GL_MakeCurrent(window, nullptr);  // from here every OpenGL call returns at once
    auto framesOf = [&](bool ghost, int batch) {
        game.options.ghost = ghost;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) gameRender(&game);
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        return spent.count() / batch;
    };
    for (int i = 0; i < 5; ++i) framesOf(i % 2 == 0, 100);
    // Off and on by turns, so a change of load meets both alike; the cost is the median of the
    // rounds' differences.
    constexpr int kRounds = 41;
    constexpr int kBatch = 300;
    std::vector<double> off, on, extra;
    for (int r = 0; r < kRounds; ++r) {
        off.push_back(framesOf(false, kBatch));
        on.push_back(framesOf(true, kBatch));
        extra.push_back(on.back() - off.back());
    }
    const double offMedian = median(off), onMedian = median(on), extraMedian = median(extra);

    auto mb = [](size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
    std::printf("ghost and lead, the game's own code per frame (32 wall rings, 1920x1080, no context):\n");
    std::printf("  off:                  %8.4f ms\n", offMedian / 1000.0);
    std::printf("  on:                   %8.4f ms\n", onMedian / 1000.0);
    std::printf("  on - off (median of %d rounds of %d frames each way): %+8.4f ms   goal <= +0.03 ms\n", kRounds, kBatch,
                extraMedian / 1000.0);
    std::printf("recording (2 bytes an angle, 8 a score change; a change every 45 ticks):\n");
    std::printf("  10 minutes, %6u ticks, %4zu score changes: %8.3f MB (%zu bytes)\n", tenMinutes.tickCount(),
                tenMinutes.scores.size(), mb(tenMinutes.memoryBytes()), tenMinutes.memoryBytes());
    std::printf("  3 hours,   %6u ticks, %4zu score changes: %8.3f MB (%zu bytes)   goal < 2 MB\n", cap.tickCount(),
                cap.scores.size(), mb(cap.memoryBytes()), cap.memoryBytes());
    std::printf("  3 hours, length unknown (grown, not reserved): %8.3f MB\n", mb(unknownLength.memoryBytes()));
    const size_t worst = std::max(cap.memoryBytes(), unknownLength.memoryBytes());
    benchSummary("ghost: CPU per frame, on - off", extraMedian <= 30.0, "<= +0.03 ms", "%+.4f ms (%.3f -> %.3f ms)",
                 extraMedian / 1000.0, offMedian / 1000.0, onMedian / 1000.0);
    benchSummary("ghost: recording memory, 10 min / 3 h", worst < 2u * 1024 * 1024, "3 h < 2 MB",
                 "%.3f / %.3f MB (%.3f MB if the length is unknown)", mb(tenMinutes.memoryBytes()),
                 mb(cap.memoryBytes()), mb(unknownLength.memoryBytes()));

    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
