// Level and spectrum of decode channels over tones of known frequency, in every format we read.
#include <cmath>
#include <memory>
#include <random>
#include <utility>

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
    // A full-scale sine centred on bin 64, and a 1 kHz sine that falls between bins 46 and 47:
    // bins are 44100 / 2048 Hz apart at every rate.
    const double centred = 64.0 * 44100 / 2048.0;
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
    if (c.rate % 11025 == 0) {
        EXPECT_NEAR(bins[64], amplitude, 0.04);
    } else {
        // The 48 kHz family's transform is read between its bins: a tone reads from the
        // window's scalloping loss (0.85 A, halfway between two of them) up to A.
        EXPECT_GE(bins[64], 0.85 * amplitude - 0.04);
        EXPECT_LE(bins[64], amplitude + 0.04);
    }
    EXPECT_LT(bins[80], 0.02) << "energy far from the tone";
    audioFreeStream(channel);

    channel = audioOpenFileStream(0, khzFile.c_str(), 0, 0, kAudioDecodeOnly);
    ASSERT_NE(channel, 0u);
    const double exactBin = 1000.0 * 2048.0 / 44100;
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

// The spectrum covers the same 46.4 ms at every rate, so a tone lands on the bin of its
// frequency at 44.1 kHz with the same strength, and a low rate's bins above its Nyquist
// frequency read 0. Strength is the root of the energy of the bins around the peak, which does
// not depend on where the tone falls between two bins: A × √1.5 for a sine of amplitude A (the
// centre bin A, each neighbour A / 2, amplitude-true), whatever the transform's length.
// Where the rate's transform is read between its bins (its length is a fast one near the
// exact 2048 × rate / 44100), linear interpolation smooths the peak and takes up to 9 % of
// that strength (17 % of the energy, when the bins are read halfway), but it keeps the sum of
// the magnitudes around the peak, which is what the game's band averages see: 2 A for a tone on
// a bin, up to 4 % more elsewhere (the side lobes), at every rate.
TEST_F(AudioTest, AToneHasItsBinAndStrengthAtEveryRate) {
    constexpr double kAmplitude = 0.5;  // -6 dBFS
    const double expectedStrength = kAmplitude * std::sqrt(1.5);
    struct TRateCase {
        int rate;
        double strengthTolerance;  // relative
    };
    TempDir dir;
    for (TRateCase r : {TRateCase{8000, 0.1}, TRateCase{22050, 0.01}, TRateCase{44100, 0.01}, TRateCase{48000, 0.1},
                        TRateCase{96000, 0.1}, TRateCase{192000, 0.1}}) {
        const int rate = r.rate;
        // Not 1 kHz: at bin 46.44 it is so near halfway that at 8 kHz, where the transform's
        // 372 frames put the bins 0.13 % off those of 44.1 kHz, it tips into bin 47.
        for (double hertz : {1200.0, 5000.0}) {
            if (hertz >= rate / 2.0) continue;
            SCOPED_TRACE(std::to_string(rate) + " Hz, tone at " + std::to_string(int(hertz)) + " Hz");
            const auto path = dir / "tone.wav";
            ASSERT_TRUE(writeTone(path, EToneFormat::wav, rate, 2, 3 * rate / 2, sine(hertz, rate, kAmplitude)));
            AudioHandle channel = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
            ASSERT_NE(channel, 0u);
            const TSpectrum bins = spectrumAtOneSecond(channel, rate);
            audioFreeStream(channel);

            const int peak = peakBin(bins);
            EXPECT_EQ(peak, std::lround(hertz * 2048 / 44100));
            double energy = 0, sum = 0;
            for (int k = std::max(0, peak - 3); k <= std::min(1023, peak + 3); ++k) {
                energy += double(bins[k]) * bins[k];
                sum += bins[k];
            }
            EXPECT_NEAR(std::sqrt(energy), expectedStrength, r.strengthTolerance * expectedStrength);
            EXPECT_NEAR(sum, 2.04 * kAmplitude, 0.06 * kAmplitude);
            const auto aboveNyquist = std::min<size_t>(1024, size_t(std::ceil(rate / 2.0 * 2048 / 44100)));
            EXPECT_TRUE(std::all_of(bins.begin() + aboveNyquist, bins.end(), [](float v) { return v == 0.0f; }))
                << "bins from " << aboveNyquist << " on are above the file's Nyquist frequency";
        }
    }
}

// The scale of the spectrum, on 16-bit mono WAV at 44.1 kHz where nothing but rounding stands
// between the signal and the transform.
struct TScaleCase {
    const char* name;
    TSignal signal;
    int bin;  // the bin whose value is checked, or -1 for the mean of bins 1 to 1023
    double expected;
    double tolerance;
};

// Gaussian noise of the given RMS, the same on every run.
TSignal whiteNoise(double rms) {
    auto state = std::make_shared<std::pair<std::mt19937, std::normal_distribution<double>>>(
        std::mt19937(2024), std::normal_distribution<double>(0.0, rms));
    return [state](int64_t, int) { return state->second(state->first); };
}

TEST_F(AudioTest, SpectrumIsAmplitudeTrue) {
    const double onBin64 = 64.0 * 44100 / 2048;
    // White noise of RMS σ (−20 dBFS: σ = 0.1 of full scale). Bin k of the windowed transform is
    // Σ w[n] x[n] e^(−2πikn/N): a sum of many independent terms, so complex Gaussian with
    // E|X|² = σ² Σ w[n]² = σ² N × 3/8 (the mean of the Hann window squared). Its magnitude is
    // Rayleigh distributed, with mean √(π/4 × E|X|²). Scaled by 4/N, as every bin is:
    //   mean bin = 4/N × σ × √(3πN/32) = σ √(3π / (2N)) = 0.1 × 0.04797 = 0.004797 for N = 2048.
    const double noiseMean = 0.1 * std::sqrt(3.0 * M_PI / (2.0 * 2048.0));
    const TScaleCase cases[] = {
        {"full-scale sine on a bin centre", sine(onBin64, 44100, 1.0), 64, 1.0, 0.02},
        {"half-scale sine on a bin centre", sine(onBin64, 44100, 0.5), 64, 0.5, 0.01},
        {"white noise at -20 dBFS", whiteNoise(0.1), -1, noiseMean, 0.05 * noiseMean},
        {"silence", silence(), -1, 0.0, 0.0},
    };
    TempDir dir;
    for (const TScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "scale.wav";
        ASSERT_TRUE(writeTone(path, EToneFormat::wav, 44100, 1, 44100, c.signal));
        AudioHandle channel = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
        ASSERT_NE(channel, 0u);
        // Eight fetches in a row (16384 frames), averaged: the noise's mean settles within about 2 %.
        constexpr int kFetches = 8;
        std::array<double, 1024> mean{};
        for (int fetch = 0; fetch < kFetches; ++fetch) {
            TSpectrum bins;
            bins.fill(-1.0f);
            ASSERT_EQ(audioFetchFft(channel, bins.data(), kAudioFft2048), 4096);
            for (int k = 0; k < 1024; ++k) mean[k] += bins[k] / kFetches;
        }
        audioFreeStream(channel);
        double value = 0.0;
        if (c.bin >= 0) {
            value = mean[c.bin];
        } else {
            for (int k = 1; k < 1024; ++k) value += mean[k] / 1023.0;
        }
        EXPECT_NEAR(value, c.expected, c.tolerance);
        if (c.expected == 0.0) {
            EXPECT_TRUE(std::all_of(mean.begin(), mean.end(), [](double v) { return v == 0.0; }));
        }
    }
}

// Music in either channel shows in the spectrum whatever the phase between the channels: a
// pair of inverted copies (a surround effect, an old "wide stereo" master) cancels in a plain
// mean of the channels, and its half difference holds the music. A tone of amplitude A in both
// channels reads A in phase and out of it; alone in one channel, or a quarter turn apart, the
// mean and the difference carry the same and it reads as the mean always read it.
TEST_F(AudioTest, StereoCountsEachChannelWhateverThePhase) {
    const double onBin64 = 64.0 * 44100 / 2048;
    const TSignal tone = sine(onBin64, 44100, 0.5);
    struct TPhaseCase {
        const char* name;
        TSignal signal;
        double expected;
    };
    const TPhaseCase cases[] = {
        {"in phase", tone, 0.5},
        {"opposite phase", [tone](int64_t n, int c) { return c == 0 ? tone(n, c) : -tone(n, c); }, 0.5},
        {"opposite phase, right at half", [tone](int64_t n, int c) { return c == 0 ? tone(n, c) : -0.5 * tone(n, c); },
         0.375},
        {"left only", [tone](int64_t n, int c) { return c == 0 ? tone(n, c) : 0.0; }, 0.25},
        {"right a quarter turn behind",
         [onBin64](int64_t n, int c) { return 0.5 * std::sin(2 * M_PI * onBin64 * double(n) / 44100 - c * M_PI / 2); },
         0.5 / std::sqrt(2.0)},
    };
    TempDir dir;
    for (const TPhaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "phase.wav";
        ASSERT_TRUE(writeTone(path, EToneFormat::wav, 44100, 2, 2 * 44100, c.signal));
        AudioHandle channel = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
        ASSERT_NE(channel, 0u);
        const TSpectrum bins = spectrumAtOneSecond(channel, 44100);
        audioFreeStream(channel);
        EXPECT_EQ(peakBin(bins), 64);
        EXPECT_NEAR(bins[64], c.expected, 0.002);
        EXPECT_NEAR(bins[63], c.expected / 2, 0.002);
    }
}

// Which mix a stereo song's snapshots read, passage by passage. Each channel carries a tone on
// bin 64 in phase (their mean) and one on bin 96 in opposite phase (their half difference), so
// a snapshot shows which it read. The difference is read only where it carries three times the
// mean's energy or more over two seconds (until it carries less than the mean), and the choice
// never flips from one snapshot to the next: a song that turns from ordinary stereo to inverted
// copies turns once, within two seconds, and stays turned.
TEST_F(AudioTest, TheMeanUnlessTheMeanCancelsTheMusic) {
    const double bin64 = 64.0 * 44100 / 2048, bin96 = 96.0 * 44100 / 2048;
    // mean: amplitude of the in-phase tone; difference: of the opposite-phase one; from frame
    // turnAt on, the second pair.
    struct TMixCase {
        const char* name;
        double mean, difference;
        double laterMean, laterDifference;
        bool differenceRead;  // what the song's last snapshot reads
    };
    constexpr int64_t kTurnAt = 3 * 44100;
    const TMixCase cases[] = {
        {"equal channels", 0.4, 0.0, 0.4, 0.0, false},
        {"ordinary stereo", 0.3, 0.3, 0.3, 0.3, false},
        {"wide stereo, the difference at 1.5 times the mean", 0.2, 0.3, 0.2, 0.3, false},
        {"inverted at half: the difference at three times the mean", 0.1, 0.3, 0.1, 0.3, true},
        {"inverted copies, a little of the mean left", 0.01, 0.4, 0.01, 0.4, true},
        {"ordinary, then inverted copies", 0.3, 0.1, 0.01, 0.4, true},
        {"inverted copies, then ordinary", 0.01, 0.4, 0.3, 0.1, false},
    };
    TempDir dir;
    for (const TMixCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TSignal a = sine(bin64, 44100, 1.0), b = sine(bin96, 44100, 1.0);
        const auto path = dir / "mix.wav";
        ASSERT_TRUE(writeTone(path, EToneFormat::wav, 44100, 2, 6 * 44100, [&](int64_t n, int channel) {
            const bool later = n >= kTurnAt;
            const double mean = later ? c.laterMean : c.mean, difference = later ? c.laterDifference : c.difference;
            return mean * a(n, 0) + (channel == 0 ? difference : -difference) * b(n, 0);
        }));
        AudioHandle channel = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
        ASSERT_NE(channel, 0u);
        std::vector<bool> readsDifference;
        forEachSnapshot(channel, [&](const TSpectrum& bins) {
            const bool meanRead = bins[64] > 0.5 * std::min(c.mean, c.laterMean) && bins[96] < 0.005;
            const bool differenceRead = bins[96] > 0.05 && bins[64] < 0.005;
            EXPECT_TRUE(meanRead || differenceRead) << "bin 64 " << bins[64] << ", bin 96 " << bins[96];
            readsDifference.push_back(differenceRead);
        });
        audioFreeStream(channel);
        ASSERT_GT(readsDifference.size(), 80u);
        // Snapshots are 66.4 ms apart, the first at 40 ms. Inverted copies read their mean only
        // until the first half second is in; from a second on the song's own passages count.
        const size_t second = 15;
        EXPECT_EQ(readsDifference[second], c.difference * c.difference >= 3 * c.mean * c.mean);
        size_t turns = 0, turnedAt = 0;
        for (size_t k = second + 1; k < readsDifference.size(); ++k)
            if (readsDifference[k] != readsDifference[k - 1]) ++turns, turnedAt = k;
        EXPECT_EQ(readsDifference.back(), c.differenceRead);
        const bool onePassage = c.mean == c.laterMean && c.difference == c.laterDifference;
        EXPECT_EQ(turns, onePassage ? 0u : 1u) << "the mix should turn only where the song does";
        if (!onePassage) {
            const double at = 0.040 + 0.0664 * static_cast<double>(turnedAt);
            EXPECT_GE(at, 3.0);
            EXPECT_LE(at, 5.1) << "the mix turned more than two seconds after the song did";
        }
    }
}

// Stereo whose channels are one reads exactly what the same music in mono reads, bit for bit, at
// an exact rate and at one whose bins are read in between: such songs ride as they always did.
TEST_F(AudioTest, EqualChannelsReadExactlyTheirMono) {
    TempDir dir;
    for (int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        ASSERT_TRUE(writeTone(dir / "mono.wav", EToneFormat::wav, rate, 1, rate, whiteNoise(0.1)));
        {
            // The same noise in both channels: write each sample twice.
            const TSignal again = whiteNoise(0.1);
            int64_t last = -1;
            double value = 0;
            ASSERT_TRUE(writeTone(dir / "stereo.wav", EToneFormat::wav, rate, 2, rate, [&](int64_t n, int) {
                if (n != last) value = again(n, 0), last = n;
                return value;
            }));
        }
        std::vector<TSpectrum> mono, stereo;
        for (auto [name, into] : {std::pair{"mono.wav", &mono}, std::pair{"stereo.wav", &stereo}}) {
            AudioHandle channel = audioOpenFileStream(0, (dir / name).c_str(), 0, 0, kAudioDecodeOnly);
            ASSERT_NE(channel, 0u);
            forEachSnapshot(channel, [into](const TSpectrum& bins) { into->push_back(bins); });
            audioFreeStream(channel);
        }
        ASSERT_EQ(mono.size(), stereo.size());
        ASSERT_GT(mono.size(), 10u);
        for (size_t k = 0; k < mono.size(); ++k) ASSERT_EQ(mono[k], stereo[k]) << "snapshot " << k;
    }
}

TEST_F(AudioTest, SilenceGivesZeroLevel) {
    TempDir dir;
    ASSERT_TRUE(writeTone(dir / "quiet.wav", EToneFormat::wav, 44100, 2, 44100, silence()));
    AudioHandle channel = audioOpenFileStream(0, (dir / "quiet.wav").c_str(), 0, 0, kAudioDecodeOnly);
    ASSERT_NE(channel, 0u);
    EXPECT_EQ(audioLevel(channel), 0u);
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
