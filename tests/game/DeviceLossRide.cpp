// The sound card goes away in the middle of a ride: whole rides through the game's own init
// and process procedures on the real audio library (SDL's dummy driver), ticks paced at the
// game's 33 ms, the output device closed under the ride by the library's fault seam. The ride
// must go on with the music's time, its walls and its speed as if it were heard, and end when
// the song does, whether or not a device comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "audio/AudioDiagnostics.h"
#include "game/Game.h"
#include "game/RideHistory.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/fakes/EngineRecord.h"
#include "tests/fakes/RideFolder.h"

namespace {

constexpr int kRate = 44100;
constexpr double kSongSeconds = 4.0;
constexpr double kTickSeconds = 0.033;
constexpr uint32_t kLossTick = 30;  // a second in, while the song is still silent
constexpr uint32_t kTickLimit = 300;

// What one ride showed, tick by tick.
struct TLossRide {
    uint32_t ticks = 0;
    bool quitItself = false;
    // Playing position - time since the first tick, lowest and highest, before and after the loss.
    double lowBefore = 1e9, highBefore = -1e9, lowAfter = 1e9, highAfter = -1e9;
    float quietSpeed = 0;           // fastest in the silent half, after the loss
    float loudSpeed = 0;            // fastest in the loud half
    uint32_t deviceOpenLate = 2;    // audioDeviceOpen() two seconds after the loss
};

class DeviceLossRide : public ::testing::Test {
protected:
    void SetUp() override {
        engineRecord().reset();
        engineRecord().recordDrawing = false;
        engineRecord().ticks = kTickLimit;
        rideHistory() = TRideHistory{};
        folder.installEngine(RECORDING_ENGINE);
        // Two seconds of silence, then a loud 12 kHz tone: the bands the speed reads light up
        // only if the ride still hears the song after the device is gone.
        const TSignal tone = sine(12000, kRate, 0.5);
        ASSERT_TRUE(writeTone(song, EToneFormat::wav, kRate, 2, static_cast<int64_t>(kSongSeconds * kRate),
                              [&](int64_t n, int c) { return n < 2 * kRate ? 0.0 : tone(n, c); }));
    }

    TLossRide ride(uint32_t comesBack) {
        TLossRide seen;
        using Clock = std::chrono::steady_clock;
        Clock::time_point start;
        EngineRecord& record = engineRecord();
        record.beforeTick = [&](uint32_t tick) {
            if (tick == 0) start = Clock::now();
            std::this_thread::sleep_until(start + std::chrono::duration<double>(tick * kTickSeconds));
            if (tick == kLossTick) {
                EXPECT_EQ(audioLoseDevice(comesBack), 1u);
            }
        };
        record.afterTick = [&](uint32_t tick) {
            const CGame& game = *static_cast<CGame*>(engineRecord().game);
            seen.ticks = tick + 1;
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const uint64_t bytes = audioPositionBytes(game.musicChannel, kAudioPositionBytes);
            const double lead = static_cast<double>(bytes) / (4.0 * kRate) - elapsed;
            if (bytes != UINT64_MAX && tick > 3 && tick < kLossTick) {
                seen.lowBefore = std::min(seen.lowBefore, lead);
                seen.highBefore = std::max(seen.highBefore, lead);
            }
            if (bytes != UINT64_MAX && tick > kLossTick && elapsed < kSongSeconds - 0.2) {
                seen.lowAfter = std::min(seen.lowAfter, lead);
                seen.highAfter = std::max(seen.highAfter, lead);
            }
            if (tick <= kLossTick) return;
            if (elapsed < 1.9) seen.quietSpeed = std::max(seen.quietSpeed, game.speed);
            if (elapsed > 3.0) seen.loudSpeed = std::max(seen.loudSpeed, game.speed);
            if (tick == kLossTick + 60) seen.deviceOpenLate = audioDeviceOpen();
        };
        game = std::make_unique<CGame>(0, false, song.c_str());
        record.beforeTick = nullptr;
        record.afterTick = nullptr;
        seen.quitItself = record.count("quit") == 1;
        return seen;
    }

    RideFolder folder;
    TempDir files;
    std::string song = (files / "song.wav").string();
    std::unique_ptr<CGame> game;
};

TEST_F(DeviceLossRide, TheRideKeepsTheMusicsTimeAndEndsWithTheSong) {
    struct Case {
        uint32_t comesBack;
        uint32_t deviceOpenAfterwards;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, "no device comes back: the library keeps the time"},
        {1, 1, "a default device can be opened again: the music moves to it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const TLossRide seen = ride(c.comesBack);
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->rideEnd(), TRideEnd::Ridden);
        EXPECT_TRUE(seen.quitItself) << "the ride never ended; it ran out of ticks after " << seen.ticks;
        const double songTicks = kSongSeconds / kTickSeconds;
        EXPECT_GE(seen.ticks, songTicks - 3);
        EXPECT_LE(seen.ticks, songTicks + 10) << "the ride ended long after the song";
        // The position moves in 66 ms steps a device buffer behind what is played, so it leads
        // or trails the clock by a little; each change of device may hold it back by up to a tick
        // and a buffer, no more.
        EXPECT_GT(seen.lowAfter, seen.lowBefore - 0.12) << "the playing position fell behind the music's time";
        EXPECT_LT(seen.highAfter, seen.highBefore + 0.12) << "the playing position ran ahead of the music's time";
        // The snapshots were followed to the end, so the walls kept coming with the music.
        EXPECT_GE(game->dataIndex + 3, game->trekData.size());
        EXPECT_GT(seen.loudSpeed, 3.0f * seen.quietSpeed + 0.1f) << "the live spectrum stopped with the device";
        EXPECT_EQ(seen.deviceOpenLate, c.deviceOpenAfterwards);
        std::printf("%s: position minus clock %.3f to %.3f s before the loss, %.3f to %.3f s after\n", c.name,
                    seen.lowBefore, seen.highBefore, seen.lowAfter, seen.highAfter);
        game.reset();
    }
}

}  // namespace
