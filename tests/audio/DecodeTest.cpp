// Decode-only channels: how reading consumes them, how they end, and the byte arithmetic.
#include <cmath>
#include <limits>

#include "AudioFixtures.h"
#include "AudioTestSupport.h"

namespace {

struct TLengthCase {
    EToneFormat format;
    int rate;
    int channels;
    int64_t frames;
};

class DecodeToTheEnd : public AudioTest, public ::testing::WithParamInterface<TLengthCase> {};

// The game's analysis loop: a level reading each pass, a spectrum once the position has moved
// on by at least 33 ms since the last snapshot. Returns the positions of the snapshots.
std::vector<uint64_t> analyse(AudioHandle channel, uint64_t& finalPosition) {
    const uint64_t chunk = audioSecondsToBytes(channel, 0.033);
    std::vector<uint64_t> snapshots;
    uint64_t last = 0, previous = 0;
    TSpectrum bins{};
    while (audioIsActive(channel)) {
        EXPECT_NE(audioLevel(channel), 0xFFFFFFFFu);
        uint64_t position = audioPositionBytes(channel, kAudioPositionBytes);
        EXPECT_GT(position, previous) << "a reading must move the position on";
        previous = position;
        if (position - last < chunk) continue;
        snapshots.push_back(position);
        audioFetchFft(channel, bins.data(), kAudioFft2048);
        last = position;
    }
    finalPosition = audioPositionBytes(channel, kAudioPositionBytes);
    return snapshots;
}

TEST_P(DecodeToTheEnd, ConsumesExactlyTheFileThenStops) {
    const TLengthCase c = GetParam();
    TempDir dir;
    auto file = dir / (std::string("tone.") + formatName(c.format));
    ASSERT_TRUE(writeTone(file, c.format, c.rate, c.channels, c.frames, sine(440.0, c.rate, 0.5)));
    AudioHandle channel = audioOpenFileStream(0, file.c_str(), 0, 0, kAudioDecodeOnly);
    ASSERT_NE(channel, 0u);
    const uint64_t frameBytes = 2u * c.channels;

    uint64_t end = 0;
    std::vector<uint64_t> snapshots = analyse(channel, end);
    EXPECT_EQ(end, uint64_t(c.frames) * frameBytes);

    // One level reading (20 ms) plus one spectrum fetch between snapshots: as long as 2930
    // frames at 44.1 kHz (66.4 ms) at every rate, always longer than one 33 ms tick, which the
    // playing position's steps rely on. Where that is no whole number of frames the strides
    // differ by a frame now and then, and snapshot k stays within half a frame of k × 66.4 ms.
    const uint64_t levelFrames = c.rate / 50;
    auto boundary = [&](uint64_t k) { return (2 * k * 2930 * uint64_t(c.rate) + 44100) / 88200; };
    ASSERT_GE(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0], 2 * levelFrames * frameBytes);
    for (size_t k = 1; k < snapshots.size(); ++k) {
        EXPECT_EQ(snapshots[k] - snapshots[0], boundary(k) * frameBytes) << k;
        const double strideSeconds = double(snapshots[k] - snapshots[k - 1]) / double(frameBytes * c.rate);
        EXPECT_NEAR(strideSeconds, 2930.0 / 44100, 1.0 / c.rate + 1e-9) << k;
        EXPECT_GT(strideSeconds, 0.033);
    }

    // Exhausted: nothing more to measure, and nothing moves.
    EXPECT_EQ(audioIsActive(channel), 0u);
    EXPECT_EQ(audioLevel(channel), 0xFFFFFFFFu);
    TSpectrum bins{};
    EXPECT_EQ(audioFetchFft(channel, bins.data(), kAudioFft2048), -1);
    EXPECT_EQ(audioPositionBytes(channel, kAudioPositionBytes), end);
    EXPECT_EQ(audioFreeStream(channel), 1u);
}

INSTANTIATE_TEST_SUITE_P(Lossless, DecodeToTheEnd,
                         ::testing::Values(TLengthCase{EToneFormat::wav, 44100, 2, 44100 + 123},
                                           TLengthCase{EToneFormat::flac, 44100, 2, 3 * 44100},
                                           TLengthCase{EToneFormat::wav, 22050, 1, 22050},
                                           TLengthCase{EToneFormat::flac, 48000, 1, 48000 + 7},
                                           TLengthCase{EToneFormat::wav, 8000, 1, 8000 + 3},
                                           TLengthCase{EToneFormat::wav, 11025, 2, 11025},
                                           TLengthCase{EToneFormat::wav, 32000, 1, 32000},
                                           TLengthCase{EToneFormat::wav, 88200, 1, 88200},
                                           TLengthCase{EToneFormat::flac, 96000, 2, 96000 + 11},
                                           TLengthCase{EToneFormat::wav, 176400, 1, 176400},
                                           TLengthCase{EToneFormat::wav, 192000, 2, 192000}),
                         [](const auto& info) {
                             return std::string(formatName(info.param.format)) + std::to_string(info.param.rate) +
                                    (info.param.channels == 1 ? "mono" : "stereo");
                         });

TEST_F(AudioTest, LossyFilesDecodeToAboutTheirLength) {
    TempDir dir;
    for (EToneFormat format : {EToneFormat::vorbis, EToneFormat::opus, EToneFormat::mp3}) {
        if (!canWrite(format)) continue;
        const int rate = format == EToneFormat::opus ? 48000 : 44100;
        auto file = dir / (std::string("tone.") + formatName(format));
        ASSERT_TRUE(writeTone(file, format, rate, 2, 2 * rate, sine(440.0, rate, 0.5)));
        AudioHandle channel = audioOpenFileStream(0, file.c_str(), 0, 0, kAudioDecodeOnly);
        ASSERT_NE(channel, 0u) << formatName(format);
        uint64_t end = 0;
        analyse(channel, end);
        // Encoders add a little start-up delay and padding; whole frames still come out.
        EXPECT_NEAR(double(end) / (4.0 * rate), 2.0, 0.06) << formatName(format);
        EXPECT_EQ(end % 4, 0u);
    }
}

TEST_F(AudioTest, SecondsToBytesCountsWholeFramesOfTheChannel) {
    TempDir dir;
    ASSERT_TRUE(writeTone(dir / "stereo.wav", EToneFormat::wav, 44100, 2, 4410, silence()));
    ASSERT_TRUE(writeTone(dir / "mono.wav", EToneFormat::wav, 22050, 1, 4410, silence()));
    AudioHandle stereo = audioOpenFileStream(0, (dir / "stereo.wav").c_str(), 0, 0, kAudioDecodeOnly);
    AudioHandle mono = audioOpenFileStream(0, (dir / "mono.wav").c_str(), 0, 0, kAudioDecodeOnly);
    ASSERT_NE(stereo, 0u);
    ASSERT_NE(mono, 0u);
    const uint64_t failed = std::numeric_limits<uint64_t>::max();
    struct {
        AudioHandle channel;
        double seconds;
        uint64_t bytes;
    } cases[] = {
        {stereo, 0.033, 1455 * 4},  // 1455.3 frames, rounded down
        {stereo, 1.0, 176400},
        {stereo, 0.0, 0},
        {mono, 0.033, 727 * 2},
        {mono, 2.5, 55125 * 2},
        {stereo, -0.5, failed},
        {stereo, std::nan(""), failed},
        {stereo, INFINITY, failed},
        {0, 1.0, failed},
    };
    for (const auto& c : cases) EXPECT_EQ(audioSecondsToBytes(c.channel, c.seconds), c.bytes) << c.seconds;
}

TEST_F(AudioTest, OpensFromMemoryAndFromASliceOfAFile) {
    TempDir dir;
    ASSERT_TRUE(writeTone(dir / "tone.wav", EToneFormat::wav, 44100, 2, 44100, sine(1000.0, 44100, 0.5)));
    std::vector<unsigned char> bytes = readBytes(dir / "tone.wav");
    // The same file behind 1000 bytes of something else.
    std::vector<unsigned char> padded(1000 + bytes.size() + 500, 'x');
    std::copy(bytes.begin(), bytes.end(), padded.begin() + 1000);
    writeBytes(dir / "padded.bin", padded);

    AudioHandle fromMemory = audioOpenFileStream(1, reinterpret_cast<const char*>(bytes.data()), 0, bytes.size(), kAudioDecodeOnly);
    AudioHandle fromSlice = audioOpenFileStream(0, (dir / "padded.bin").c_str(), 1000, bytes.size(), kAudioDecodeOnly);
    AudioHandle fromFile = audioOpenFileStream(0, (dir / "tone.wav").c_str(), 0, 0, kAudioDecodeOnly);
    ASSERT_NE(fromMemory, 0u);
    ASSERT_NE(fromSlice, 0u);
    ASSERT_NE(fromFile, 0u);
    uint64_t ends[3];
    AudioHandle handles[3] = {fromMemory, fromSlice, fromFile};
    for (int i = 0; i < 3; ++i) analyse(handles[i], ends[i]);
    EXPECT_EQ(ends[0], 176400u);
    EXPECT_EQ(ends[1], 176400u);
    EXPECT_EQ(ends[2], 176400u);
    // A slice that runs past the end of the file is refused.
    EXPECT_EQ(audioOpenFileStream(0, (dir / "padded.bin").c_str(), 1000, padded.size(), kAudioDecodeOnly), 0u);
}

TEST_F(AudioTest, ModuleDecodesOnlyAsAModule) {
    TempDir dir;
    writeBytes(dir / "tiny.mod", tinyModule());
    const std::string path = dir / "tiny.mod";
    EXPECT_EQ(audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly), 0u);
    AudioHandle channel = audioLoadModule(0, path.c_str(), 0, 0, kAudioDecodeOnly, 0);
    ASSERT_NE(channel, 0u);
    // Modules render at 44.1 kHz stereo.
    EXPECT_EQ(audioSecondsToBytes(channel, 1.0), 176400u);
    uint32_t loudest = 0;
    uint64_t position = 0;
    while (audioIsActive(channel)) {
        loudest = std::max(loudest, static_cast<uint32_t>(leftPeak(audioLevel(channel))));
        uint64_t now = audioPositionBytes(channel, kAudioPositionBytes);
        ASSERT_GT(now, position);
        position = now;
        ASSERT_LT(position, 10u * 176400) << "the song should have ended";
    }
    EXPECT_GT(loudest, 1000u) << "the note should be heard";
    // Rows 0 to 16 (the one with the break) at speed 3 and 125 BPM take 1.02 s; the renderer
    // lets the last note ring out a little longer.
    EXPECT_NEAR(double(position) / 176400.0, 1.1, 0.1);
}

}  // namespace
