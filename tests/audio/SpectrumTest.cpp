// Level and spectrum of decode channels over tones of known frequency, in every format we read.
#include "AudioFixtures.h"
#include "AudioTestSupport.h"

namespace {

struct TFormatCase {
    EToneFormat format;
    int rate;
};

class SpectrumByFormat : public AudioTest, public ::testing::WithParamInterface<TFormatCase> {};

// The spectrum of the second second, after any encoder start-up.
TSpectrum spectrumAtOneSecond(AudioHandle channel, int rate) {
    TSpectrum bins{};
    while (audioIsActive(channel) && audioPositionBytes(channel, kAudioPositionBytes) < uint64_t(rate) * 4) audioLevel(channel);
    EXPECT_EQ(audioFetchFft(channel, bins.data(), kAudioFft2048), 4096);
    return bins;
}

TEST_P(SpectrumByFormat, SinePeaksInItsBin) {
    const TFormatCase c = GetParam();
    if (!canWrite(c.format)) GTEST_SKIP() << "this libsndfile cannot write " << formatName(c.format);
    TempDir dir;
    // A full-scale sine centred on bin 64, and a 1 kHz sine that falls between bins 46 and 47 at 44.1 kHz.
    const double centred = 64.0 * c.rate / 2048.0;
    auto centredFile = dir / (std::string("centred.") + formatName(c.format));
    auto khzFile = dir / (std::string("khz.") + formatName(c.format));
    // Lossy encoders overshoot a full-scale sine; keep those a little below it.
    const double amplitude = isLossless(c.format) ? 1.0 : 0.9;
    ASSERT_TRUE(writeTone(centredFile, c.format, c.rate, 2, 2 * c.rate, sine(centred, c.rate, amplitude)));
    ASSERT_TRUE(writeTone(khzFile, c.format, c.rate, 2, 2 * c.rate, sine(1000.0, c.rate, 0.5)));

    AudioHandle channel = audioOpenFileStream(0, centredFile.c_str(), 0, 0, kAudioDecodeOnly);
    ASSERT_NE(channel, 0u);
    TSpectrum bins = spectrumAtOneSecond(channel, c.rate);
    EXPECT_EQ(peakBin(bins), 64);
    EXPECT_NEAR(bins[64], 0.5 * amplitude, 0.02);
    EXPECT_LT(bins[80], 0.01) << "energy far from the tone";
    audioFreeStream(channel);

    channel = audioOpenFileStream(0, khzFile.c_str(), 0, 0, kAudioDecodeOnly);
    ASSERT_NE(channel, 0u);
    const double exactBin = 1000.0 * 2048.0 / c.rate;
    int peak = peakBin(spectrumAtOneSecond(channel, c.rate));
    EXPECT_TRUE(peak == int(exactBin) || peak == int(exactBin) + 1) << "peak in bin " << peak;
}

INSTANTIATE_TEST_SUITE_P(Formats, SpectrumByFormat,
                         ::testing::Values(TFormatCase{EToneFormat::wav, 44100}, TFormatCase{EToneFormat::flac, 44100},
                                           TFormatCase{EToneFormat::vorbis, 44100}, TFormatCase{EToneFormat::mp3, 44100},
                                           TFormatCase{EToneFormat::opus, 48000}, TFormatCase{EToneFormat::wav, 22050}),
                         [](const auto& info) {
                             return std::string(formatName(info.param.format)) + std::to_string(info.param.rate);
                         });

TEST_F(AudioTest, SilenceGivesAnAllZeroSpectrumAndZeroLevel) {
    TempDir dir;
    ASSERT_TRUE(writeTone(dir / "quiet.wav", EToneFormat::wav, 44100, 2, 44100, silence()));
    AudioHandle channel = audioOpenFileStream(0, (dir / "quiet.wav").c_str(), 0, 0, kAudioDecodeOnly);
    ASSERT_NE(channel, 0u);
    EXPECT_EQ(audioLevel(channel), 0u);
    TSpectrum bins;
    bins.fill(-1.0f);
    ASSERT_EQ(audioFetchFft(channel, bins.data(), kAudioFft2048), 4096);
    EXPECT_TRUE(std::all_of(bins.begin(), bins.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(AudioTest, LevelWordKeepsLeftAndRightApart) {
    TempDir dir;
    // Left only, right only, and a mono file that reports its one channel on both sides.
    auto leftOnly = [](int64_t n, int c) { return c == 0 ? sine(441.0, 44100, 0.5)(n, c) : 0.0; };
    auto rightOnly = [](int64_t n, int c) { return c == 1 ? sine(441.0, 44100, 0.25)(n, c) : 0.0; };
    ASSERT_TRUE(writeTone(dir / "left.wav", EToneFormat::wav, 44100, 2, 44100, leftOnly));
    ASSERT_TRUE(writeTone(dir / "right.wav", EToneFormat::wav, 44100, 2, 44100, rightOnly));
    ASSERT_TRUE(writeTone(dir / "mono.wav", EToneFormat::wav, 44100, 1, 44100, sine(441.0, 44100, 1.0)));

    auto levelOf = [&](const char* name) {
        AudioHandle channel = audioOpenFileStream(0, (dir / name).c_str(), 0, 0, kAudioDecodeOnly);
        EXPECT_NE(channel, 0u);
        uint32_t level = audioLevel(channel);
        audioFreeStream(channel);
        return level;
    };
    uint32_t left = levelOf("left.wav");
    EXPECT_NEAR(leftPeak(left), 16384, 40);
    EXPECT_EQ(rightPeak(left), 0);
    uint32_t right = levelOf("right.wav");
    EXPECT_EQ(leftPeak(right), 0);
    EXPECT_NEAR(rightPeak(right), 8192, 40);
    uint32_t mono = levelOf("mono.wav");
    EXPECT_EQ(leftPeak(mono), rightPeak(mono));
    EXPECT_NEAR(leftPeak(mono), 32767, 2);
}

}  // namespace
