// Playing channels on the real output device (SDL's dummy driver in the test run): the
// position follows real time, holds while paused, and the live level and spectrum are of what
// is being heard.
#include <chrono>

#include "AudioFixtures.h"
#include "audio/AudioDiagnostics.h"
#include "AudioTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(uint64_t bytes, int rate, int channels) { return double(bytes) / (2.0 * channels * rate); }

class Playback : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        ASSERT_NE(audioInitDevice(-1, 44100, 0, nullptr, nullptr), 0u);
    }
    AudioHandle openTone(const char* name, int rate, int channels, double seconds, const TSignal& signal) {
        EXPECT_TRUE(writeTone(dir / name, EToneFormat::wav, rate, channels, int64_t(seconds * rate), signal));
        return audioOpenFileStream(0, (dir / name).c_str(), 0, 0, 0);
    }
    // Samples the position every 10 ms for ms milliseconds; fails if it ever goes back.
    uint64_t watch(AudioHandle channel, int ms) {
        uint64_t last = audioPositionBytes(channel, kAudioPositionBytes);
        for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
            sleepMs(10);
            uint64_t now = audioPositionBytes(channel, kAudioPositionBytes);
            EXPECT_GE(now, last) << "the position went back";
            last = now;
        }
        return last;
    }
    TempDir dir;
};

TEST_F(Playback, PositionFollowsRealTimeHoldsWhilePausedAndResumes) {
    AudioHandle channel = openTone("tone.wav", 44100, 2, 4.0, sine(440.0, 44100, 0.5));
    ASSERT_NE(channel, 0u);
    EXPECT_EQ(audioIsActive(channel), 0u) << "not started yet";
    EXPECT_EQ(audioPositionBytes(channel, kAudioPositionBytes), 0u);

    ASSERT_EQ(audioPlay(channel, 0), 1u);
    EXPECT_NE(audioIsActive(channel), 0u);
    double played = secondsOf(watch(channel, 600), 44100, 2);
    // 0.6 s, less the output latency and the stepping of the position.
    EXPECT_GT(played, 0.35);
    EXPECT_LT(played, 0.7);

    ASSERT_EQ(audioPause(channel), 1u);
    uint64_t paused = audioPositionBytes(channel, kAudioPositionBytes);
    uint64_t afterWaiting = watch(channel, 300);
    EXPECT_EQ(afterWaiting, paused) << "the position moved while paused";
    EXPECT_NE(audioIsActive(channel), 0u) << "a paused channel is still active";
    EXPECT_EQ(audioPause(channel), 0u) << "already paused";

    ASSERT_EQ(audioPlay(channel, 0), 1u);
    double resumed = secondsOf(watch(channel, 500), 44100, 2) - secondsOf(paused, 44100, 2);
    EXPECT_GT(resumed, 0.25);
    EXPECT_LT(resumed, 0.7);

    // Restarting goes back to the beginning.
    uint64_t before = audioPositionBytes(channel, kAudioPositionBytes);
    ASSERT_EQ(audioPlay(channel, 1), 1u);
    EXPECT_LT(audioPositionBytes(channel, kAudioPositionBytes), before);
}

TEST_F(Playback, WithoutADeviceTheClockKeepsTimeAndAStoppedProcessLosesNone) {
    struct Case {
        int rate;
        int channels;
    };
    // The device's own rate, and one the channels convert on the way.
    for (const Case c : {Case{44100, 2}, Case{22050, 1}}) {
        SCOPED_TRACE(c.rate);
        AudioHandle channel = openTone("tone.wav", c.rate, c.channels, 3.0, sine(440.0, c.rate, 0.5));
        ASSERT_EQ(audioPlay(channel, 0), 1u);
        const double before = secondsOf(watch(channel, 300), c.rate, c.channels);
        ASSERT_EQ(audioLoseDevice(0), 1u);
        const double kept = secondsOf(watch(channel, 600), c.rate, c.channels) - before;
        EXPECT_GT(kept, 0.45) << "the position stopped with the device";
        EXPECT_LT(kept, 0.75);
        EXPECT_NE(audioLevel(channel), 0u) << "the level is no longer of the music";

        // Nobody asks for 1.5 s, as when the process is stopped: the music waits, as the game does.
        const uint64_t atStop = audioPositionBytes(channel, kAudioPositionBytes);
        sleepMs(1500);
        const double jumped = secondsOf(audioPositionBytes(channel, kAudioPositionBytes) - atStop, c.rate, c.channels);
        EXPECT_LT(jumped, 0.1) << "the time the process was stopped was played through";

        // The song then plays to its end and the channel finishes.
        for (int i = 0; i < 300 && audioIsActive(channel) != 0; ++i) sleepMs(10);
        EXPECT_EQ(audioIsActive(channel), 0u) << "the song never finished without a device";
        EXPECT_EQ(audioDeviceOpen(), 0u);
        audioShutdown();
        ASSERT_NE(audioInitDevice(-1, 44100, 0, nullptr, nullptr), 0u);
    }
}

TEST_F(Playback, PositionMovesInWholeSnapshotStrides) {
    // One 20 ms level reading plus one spectrum fetch, as long as 2930 frames at 44.1 kHz, in the
    // song's own frames: 66.4 ms at every rate. At 96 kHz a stride is 6378.2 frames, so the
    // position lands on the nearest frame to each multiple of it, never drifting off.
    for (int rate : {44100, 22050, 96000}) {
        SCOPED_TRACE(rate);
        auto boundary = [&](uint64_t j) { return (2 * j * 2930 * uint64_t(rate) + 44100) / 88200; };
        AudioHandle channel = openTone("tone.wav", rate, 2, 2.0, silence());
        ASSERT_EQ(audioPlay(channel, 0), 1u);
        std::vector<uint64_t> seen;
        for (int i = 0; i < 40; ++i) {
            sleepMs(10);
            const uint64_t frame = audioPositionBytes(channel, kAudioPositionBytes) / 4;
            const uint64_t j = (frame * 44100 + 2930 * uint64_t(rate) / 2) / (2930 * uint64_t(rate));
            EXPECT_EQ(frame, boundary(j)) << "not on a stride boundary";
            if (seen.empty() || seen.back() != frame) seen.push_back(frame);
        }
        EXPECT_GE(seen.size(), 4u) << "the position should have taken several steps in 0.4 s";
        audioFreeStream(channel);
    }
}

TEST_F(Playback, AShortSongEndsAndCanBePlayedAgain) {
    AudioHandle channel = openTone("short.wav", 44100, 2, 0.3, sine(440.0, 44100, 0.5));
    ASSERT_NE(channel, 0u);
    auto start = Clock::now();
    ASSERT_EQ(audioPlay(channel, 0), 1u);
    while (audioIsActive(channel) && Clock::now() - start < std::chrono::seconds(5)) sleepMs(5);
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(audioIsActive(channel), 0u) << "still active after 5 s";
    EXPECT_GT(took, 0.25) << "ended before it could have been heard";
    // Positions stop at the last whole stride of the song.
    EXPECT_NEAR(secondsOf(audioPositionBytes(channel, kAudioPositionBytes), 44100, 2), 0.3, 0.07);
    EXPECT_EQ(audioPause(channel), 0u) << "nothing to pause";

    // A finished channel has nothing to resume, so play starts it over.
    ASSERT_EQ(audioPlay(channel, 0), 1u);
    EXPECT_NE(audioIsActive(channel), 0u);
    EXPECT_LT(audioPositionBytes(channel, kAudioPositionBytes), 2930u * 4);
}

TEST_F(Playback, LiveLevelAndSpectrumAreOfWhatIsHeard) {
    // Left only, centred on bin 64: the mono mix is half of it.
    auto leftOnly = [](int64_t n, int c) { return c == 0 ? sine(64.0 * 44100 / 2048, 44100, 1.0)(n, c) : 0.0; };
    AudioHandle channel = openTone("left.wav", 44100, 2, 3.0, leftOnly);
    ASSERT_NE(channel, 0u);
    TSpectrum bins{};
    ASSERT_EQ(audioFetchFft(channel, bins.data(), kAudioFft2048), 4096) << "silence before playing";
    EXPECT_EQ(*std::max_element(bins.begin(), bins.end()), 0.0f);
    EXPECT_EQ(audioLevel(channel), 0u);

    ASSERT_EQ(audioPlay(channel, 0), 1u);
    sleepMs(300);
    uint32_t level = audioLevel(channel);
    EXPECT_GT(leftPeak(level), 32000);
    EXPECT_EQ(rightPeak(level), 0);
    ASSERT_EQ(audioFetchFft(channel, bins.data(), kAudioFft2048), 4096);
    EXPECT_EQ(peakBin(bins), 64);
    EXPECT_NEAR(bins[64], 0.5, 0.02);

    // Reading the live spectrum consumes nothing: the song still lasts its three seconds.
    for (int i = 0; i < 50; ++i) audioFetchFft(channel, bins.data(), kAudioFft2048), audioLevel(channel);
    EXPECT_LT(secondsOf(audioPositionBytes(channel, kAudioPositionBytes), 44100, 2), 0.6);
}

TEST_F(Playback, OtherRatesAndModulesPlayInTheirOwnUnits) {
    // A 22.05 kHz mono song on the 44.1 kHz device counts its own 2-byte frames.
    AudioHandle low = openTone("low.wav", 22050, 1, 3.0, sine(1000.0, 22050, 0.5));
    writeBytes(dir / "tiny.mod", tinyModule());
    AudioHandle module = audioLoadModule(0, (dir / "tiny.mod").c_str(), 0, 0, kAudioModuleRamp, 0);
    ASSERT_NE(low, 0u);
    ASSERT_NE(module, 0u);
    ASSERT_EQ(audioPlay(low, 0), 1u);
    ASSERT_EQ(audioPlay(module, 0), 1u);
    sleepMs(500);
    double lowPlayed = secondsOf(audioPositionBytes(low, kAudioPositionBytes), 22050, 1);
    EXPECT_GT(lowPlayed, 0.25);
    EXPECT_LT(lowPlayed, 0.6);
    TSpectrum bins{};
    ASSERT_EQ(audioFetchFft(low, bins.data(), kAudioFft2048), 4096);
    int peak = peakBin(bins);  // 1000 Hz is bin 46.4 at every rate
    EXPECT_TRUE(peak == 46 || peak == 47) << peak;
    EXPECT_NEAR(bins[static_cast<size_t>(peak)], 0.5 * 0.881, 0.02) << "a tone 0.44 bins off a bin centre";

    double modulePlayed = secondsOf(audioPositionBytes(module, kAudioPositionBytes), 44100, 2);
    EXPECT_GT(modulePlayed, 0.25);
    EXPECT_GT(leftPeak(audioLevel(module)), 1000);
    auto start = Clock::now();
    while (audioIsActive(module) && Clock::now() - start < std::chrono::seconds(5)) sleepMs(10);
    EXPECT_EQ(audioIsActive(module), 0u) << "the module should end after about a second";
    EXPECT_NE(audioIsActive(low), 0u);
}

}  // namespace
