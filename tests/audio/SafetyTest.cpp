// Handles that name nothing (0, freed, from before a shutdown) and requests that make no sense:
// every operation fails with its failure value and nothing else happens.
#include <limits>

#include "AudioFixtures.h"
#include "AudioTestSupport.h"

namespace {

// The failure value of every call that returns a byte count: the largest uint64_t, which the
// checks below expect from both audioSecondsToBytes and audioPositionBytes.
constexpr uint64_t kBytesFailed = std::numeric_limits<uint64_t>::max();

// Every operation that takes a handle, on a handle that names nothing.
void expectEverythingFails(AudioHandle handle, const char* what) {
    // The same checks run for several handles, so each failure is tagged with the handle it came
    // from.
    SCOPED_TRACE(what);
    TSpectrum bins{};
    EXPECT_EQ(audioSecondsToBytes(handle, 1.0), kBytesFailed);
    EXPECT_EQ(audioIsActive(handle), 0u);
    // The level fails with all bits set rather than 0, because 0 is what a silent channel reports
    // in the playback tests.
    EXPECT_EQ(audioLevel(handle), 0xFFFFFFFFu);
    EXPECT_EQ(audioPositionBytes(handle, kAudioPositionBytes), kBytesFailed);
    EXPECT_EQ(audioFetchFft(handle, bins.data(), kAudioFft2048), -1);
    // Both the resume form (0) and the restart form (1) of play are refused.
    EXPECT_EQ(audioPlay(handle, 0), 0u);
    EXPECT_EQ(audioPlay(handle, 1), 0u);
    EXPECT_EQ(audioPause(handle), 0u);
    // Freeing a handle that names nothing also returns 0, so a second free of the same handle is
    // refused, not repeated.
    EXPECT_EQ(audioFreeStream(handle), 0u);
}

class Safety : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        // One second of stereo tone: 44100 frames at 44100 Hz.
        ASSERT_TRUE(writeTone(dir / "tone.wav", EToneFormat::wav, 44100, 2, 44100, sine(440.0, 44100, 0.5)));
        path = dir / "tone.wav";
    }
    TempDir dir;
    std::string path;
};

TEST_F(Safety, HandlesThatNameNothingFailEverywhere) {
    expectEverythingFails(0, "handle 0");
    // A value no open call has returned, as opposed to handle 0.
    expectEverythingFails(0xDEADBEEF, "a handle never given out");

    ASSERT_NE(audioInitDevice(-1, 44100, 0, nullptr, nullptr), 0u);
    AudioHandle playing = audioOpenFileStream(0, path.c_str(), 0, 0, 0);
    AudioHandle decoding = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
    ASSERT_NE(playing, 0u);
    ASSERT_NE(decoding, 0u);
    ASSERT_NE(playing, decoding);
    // Started before it is freed, so the free happens while the device is using the channel.
    ASSERT_EQ(audioPlay(playing, 0), 1u);
    EXPECT_EQ(audioFreeStream(playing), 1u);
    EXPECT_EQ(audioFreeStream(decoding), 1u);
    expectEverythingFails(playing, "a freed playing channel");
    expectEverythingFails(decoding, "a freed decode channel");

    // A new channel never takes an old channel's handle.
    AudioHandle next = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
    // The freed handles stay dead: a later open gets a different handle, so a stale copy cannot
    // reach the new channel.
    EXPECT_NE(next, playing);
    EXPECT_NE(next, decoding);
}

TEST_F(Safety, ShutdownFreesEverythingAndCanBeRepeated) {
    ASSERT_NE(audioInitDevice(-1, 44100, 0, nullptr, nullptr), 0u);
    // A second init while the device is open fails with 0 and leaves the open device in place.
    EXPECT_EQ(audioInitDevice(-1, 44100, 0, nullptr, nullptr), 0u) << "the device is already open";
    AudioHandle playing = audioOpenFileStream(0, path.c_str(), 0, 0, 0);
    // Nothing was written at dir / "x", so this loads a missing file; the handle is replaced by
    // the real module two lines below.
    AudioHandle module = audioLoadModule(0, (dir / "x").c_str(), 0, 0, kAudioModuleRamp, 0);
    writeBytes(dir / "tiny.mod", tinyModule());
    module = audioLoadModule(0, (dir / "tiny.mod").c_str(), 0, 0, kAudioModuleRamp, 0);
    AudioHandle decoding = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
    ASSERT_NE(playing, 0u);
    ASSERT_NE(module, 0u);
    ASSERT_NE(decoding, 0u);
    ASSERT_EQ(audioPlay(playing, 0), 1u);
    ASSERT_EQ(audioPlay(module, 0), 1u);
    sleepMs(50);  // let the device thread be busy with both

    // Shutdown succeeds with two channels playing on the device thread. Afterwards every handle
    // fails, including the decode channel that never used the device.
    EXPECT_EQ(audioShutdown(), 1u);
    expectEverythingFails(playing, "playing channel after shutdown");
    expectEverythingFails(module, "module after shutdown");
    expectEverythingFails(decoding, "decode channel after shutdown");
    EXPECT_EQ(audioShutdown(), 0u) << "nothing left to shut down";
    // Shutdown closed the device too, so opening a playing channel is refused until the next init.
    EXPECT_EQ(audioOpenFileStream(0, path.c_str(), 0, 0, 0), 0u) << "no device to play on";

    // The library starts over cleanly.
    ASSERT_NE(audioInitDevice(-1, 44100, 0, nullptr, nullptr), 0u);
    // A fresh init after a shutdown gives a working device and channels again.
    AudioHandle again = audioOpenFileStream(0, path.c_str(), 0, 0, 0);
    EXPECT_NE(again, 0u);
    EXPECT_EQ(audioPlay(again, 0), 1u);
}

TEST_F(Safety, RequestsThatDoNotFitTheChannelFail) {
    // Decode channels need no device, and cannot be played.
    AudioHandle decoding = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
    ASSERT_NE(decoding, 0u);
    // No init has run in this test: a decode channel opens, but a playing one is refused.
    EXPECT_EQ(audioOpenFileStream(0, path.c_str(), 0, 0, 0), 0u) << "a playing channel needs the device";
    EXPECT_EQ(audioPlay(decoding, 0), 0u);
    EXPECT_EQ(audioPause(decoding), 0u);

    TSpectrum bins{};
    // Each of these request values is refused with -1, as is a null buffer below; only
    // kAudioFft2048 is accepted.
    for (uint32_t request : {0u, 0x80000000u, 0x80000002u, 0x80000004u, 0x80000013u, 0x7FFFFFFFu})
        EXPECT_EQ(audioFetchFft(decoding, bins.data(), request), -1) << std::hex << request;
    EXPECT_EQ(audioFetchFft(decoding, nullptr, kAudioFft2048), -1);
    EXPECT_EQ(audioPositionBytes(decoding, 1), kBytesFailed) << "only byte positions are offered";
    // None of the refused requests consumed anything.
    EXPECT_EQ(audioPositionBytes(decoding, kAudioPositionBytes), 0u);

    // Each refused init leaves the device closed, so the init at 44100 Hz that follows still
    // succeeds.
    for (int32_t device : {0, -2, 1000}) EXPECT_EQ(audioInitDevice(device, 44100, 0, nullptr, nullptr), 0u) << device;
    for (uint32_t rate : {1u, 7999u, 1000000u}) EXPECT_EQ(audioInitDevice(-1, rate, 0, nullptr, nullptr), 0u) << rate;
    ASSERT_NE(audioInitDevice(-1, 44100, 0, nullptr, nullptr), 0u);
    AudioHandle playing = audioOpenFileStream(0, path.c_str(), 0, 0, 0);
    // A playing channel that was opened but never started has nothing to pause.
    EXPECT_EQ(audioPause(playing), 0u) << "not playing yet";
}

}  // namespace
