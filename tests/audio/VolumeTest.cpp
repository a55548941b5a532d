// The volume of everything played: what the device is handed is the mix scaled by it, 0 is
// silence with the device open and the music moving on, and the level and spectrum the ride
// reads stay those of the music itself. SDL's disk driver writes what the device would have
// played to a file, which the tests read back.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "AudioFixtures.h"
#include "AudioTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name(name) {
        if (const char* old = getenv(name)) previous = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { previous ? setenv(name, previous->c_str(), 1) : unsetenv(name); }

private:
    const char* name;
    std::optional<std::string> previous;
};

class Volume : public AudioTest {
protected:
    void TearDown() override {
        audioSetVolume(100);
        AudioTest::TearDown();
    }

    // Plays the file to its end on the disk driver; the 16-bit stereo samples the device got.
    // During the ride, watch sees the channel every 20 ms.
    std::vector<int16_t> played(const std::filesystem::path& song, const std::function<void(AudioHandle)>& watch = {}) {
        const std::filesystem::path output = dir / "device.raw";
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv file("SDL_DISKAUDIOFILE", output.string());
        EXPECT_NE(audioInitDevice(-1, 44100, 0, nullptr, nullptr), 0u);
        AudioHandle channel = audioOpenFileStream(0, song.c_str(), 0, 0, 0);
        EXPECT_NE(channel, 0u);
        EXPECT_EQ(audioPlay(channel, 0), 1u);
        for (auto end = Clock::now() + std::chrono::seconds(5); audioIsActive(channel) && Clock::now() < end;) {
            if (watch) watch(channel);
            sleepMs(20);
        }
        EXPECT_EQ(audioIsActive(channel), 0u) << "still playing after 5 s";
        audioShutdown();
        const std::vector<unsigned char> bytes = readBytes(output);
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    // From the first sound on: the device hands out silence until the song starts.
    static std::vector<int16_t> fromFirstSound(const std::vector<int16_t>& samples) {
        auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
        return {first, samples.end()};
    }

    std::filesystem::path tone(double amplitude) {
        const std::filesystem::path path = dir / "tone.wav";
        EXPECT_TRUE(writeTone(path, EToneFormat::wav, 44100, 2, 22050, sine(441.0, 44100, amplitude)));
        return path;
    }

    TempDir dir;
};

TEST_F(Volume, HalfVolumePlaysTheSameFramesAtHalfTheAmplitude) {
    const std::filesystem::path song = tone(0.5);
    const std::vector<int16_t> full = fromFirstSound(played(song));
    ASSERT_EQ(audioSetVolume(50), 1u);
    const std::vector<int16_t> half = fromFirstSound(played(song));

    // The whole half second of the tone, frame for frame.
    ASSERT_GE(full.size(), 44100u);
    ASSERT_GE(half.size(), 44100u);
    int largest = 0;
    for (size_t i = 0; i < 44100; ++i) {
        ASSERT_NEAR(half[i], full[i] / 2.0, 1.0) << "sample " << i;
        largest = std::max(largest, std::abs(int(full[i])));
    }
    EXPECT_NEAR(largest, 16384, 40) << "the tone at full volume is not what the file holds";
}

TEST_F(Volume, ZeroIsSilenceWhileTheMusicPlaysOnAndTheRideStillHearsIt) {
    // A full-scale tone, turned down to nothing: the device stays open and the song moves on,
    // and its level is still the music's own, so walls and dots come as before.
    const std::filesystem::path song = tone(1.0);
    ASSERT_EQ(audioSetVolume(0), 1u);
    uint64_t position = 0;
    uint32_t loudest = 0;
    const std::vector<int16_t> samples = played(song, [&](AudioHandle channel) {
        position = std::max(position, audioPositionBytes(channel, kAudioPositionBytes));
        loudest = std::max<uint32_t>(loudest, leftPeak(audioLevel(channel)));
    });
    EXPECT_GT(samples.size(), 44100u) << "the device played nothing at all";
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; }));
    EXPECT_GT(position, 0u) << "the music did not move on";
    EXPECT_GT(loudest, 32000u) << "the level the ride reads went down with the volume";
}

TEST_F(Volume, OnlyZeroToHundredIsTaken) {
    for (uint32_t refused : {101u, 1000u, 0xFFFFFFFFu}) EXPECT_EQ(audioSetVolume(refused), 0u) << refused;
    // A refused value leaves the last good one: silence here.
    ASSERT_EQ(audioSetVolume(0), 1u);
    EXPECT_EQ(audioSetVolume(200), 0u);
    const std::vector<int16_t> samples = played(tone(0.5));
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace
