// The loudness meter: the reference tones whose readings are known, the gates, every rate we
// decode, pieces of any size; and the decode channel's reading of real songs against
// libebur128 fed the very same decoded frames.
#include <ebur128.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "audio/Decoder.h"
#include "audio/Loudness.h"

namespace {

// Interleaved 16-bit frames of the signal, as a decoder hands them out.
std::vector<int16_t> frames(int rate, int channels, double seconds, const TSignal& signal) {
    // The count truncates, so 0.39 s at 48 kHz gives 18720 frames.
    const auto count = static_cast<int64_t>(seconds * rate);
    std::vector<int16_t> out(static_cast<size_t>(count * channels));
    // Each sample is clamped to [-1, 32767/32768] before scaling by 32768, so 1.0 becomes 32767
    // and -1.0 becomes -32768 without overflowing int16_t.
    for (int64_t n = 0; n < count; ++n)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(n * channels + c)] =
                static_cast<int16_t>(std::lround(std::clamp(signal(n, c), -1.0, 32767.0 / 32768.0) * 32768.0));
    return out;
}

// Measures the whole song in one add call; the frame count is the sample count divided by the
// channels.
double meterReading(const std::vector<int16_t>& song, int rate, int channels,
                    CLoudnessMeter::EPasses passes = CLoudnessMeter::EPasses::fastest) {
    CLoudnessMeter meter(rate, channels, passes);
    meter.add(song.data(), static_cast<int64_t>(song.size()) / channels);
    return meter.integrated();
}

double referenceReading(const std::vector<int16_t>& song, int rate, int channels) {
    // Hands libebur128 the very same interleaved frames in its integrated-loudness mode, and frees
    // the state before returning the reading.
    ebur128_state* state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I);
    ebur128_add_frames_short(state, song.data(), song.size() / static_cast<size_t>(channels));
    double lufs = std::numeric_limits<double>::quiet_NaN();
    ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    return lufs;
}

// Music-like: a chord that changes every half second over a little noise, swelling and fading.
TSignal music(int rate) {
    // The generator is shared by every copy of the returned signal, so each noise value depends on
    // how many calls came before it, not on n; a song must be built once and reused wherever
    // readings are compared.
    auto noise = std::make_shared<std::mt19937>(5);
    return [rate, noise](int64_t n, int c) {
        const double t = double(n) / rate;
        // The root steps up a semitone every half second through five steps; at 44100 Hz, frame
        // 66150 is half-second 3, giving 110·2^(3/12) ≈ 130.8 Hz.
        const double root = 110.0 * std::pow(2.0, double((n / (rate / 2)) % 5) / 12.0);
        // The swell runs between 0.05 and 0.55 over a 7 s period.
        const double swell = 0.3 + 0.25 * std::sin(2 * M_PI * t / 7.0);
        double v = 0;
        // Partials are weighted 1/ratio, and the channel index is added to the phase so the two
        // channels differ.
        for (double ratio : {1.0, 1.5, 2.0, 5.0, 12.0}) v += std::sin(2 * M_PI * root * ratio * t + c) / ratio;
        return swell * v + std::uniform_real_distribution<double>(-0.02, 0.02)(*noise);
    };
}

struct TToneCase {
    const char* name;
    int rate;
    int channels;
    double seconds;
    TSignal signal;
    double lufs;  // NaN: nothing passes the gate
};

TEST(LoudnessMeter, ReadsTheReferenceTones) {
    const TSignal sine1k = sine(1000.0, 48000);
    // Only channel 0 carries the sine, so the two-channel reading sits 3.01 dB below the
    // both-channel one.
    const TSignal leftOnly = [sine1k](int64_t n, int c) { return c == 0 ? sine1k(n, c) : 0.0; };
    const TSignal quiet997 = sine(997.0, 48000, 0.1);
    // 20 s loud, then 20 s 30 dB quieter: the quiet blocks fall below the relative gate, so the
    // reading is the loud part's (ungated it would be 2.7 LU lower).
    const TSignal loudThenQuiet = [quiet997](int64_t n, int c) {
        // -30 dB is a gain of 10^(-1.5), about 0.0316.
        return quiet997(n, c) * (n < 20 * 48000 ? 1.0 : std::pow(10.0, -30.0 / 20.0));
    };
    // The 0.39 s case is shorter than one 400 ms gating block, so no block is ever complete.
    const TToneCase cases[] = {
        {"1kHzFullScaleOneChannel", 48000, 2, 5.0, leftOnly, -3.01},
        {"1kHzFullScaleBothChannels", 48000, 2, 5.0, sine1k, 0.0},
        {"1kHzFullScaleMonoCountsOnce", 48000, 1, 5.0, sine1k, -3.01},
        {"997HzMinus20dBFS", 48000, 2, 5.0, quiet997, -20.0},
        {"relativeGateDropsTheQuietPart", 48000, 2, 40.0, loudThenQuiet, -20.0},
        {"silence", 48000, 2, 5.0, silence(), NAN},
        {"belowTheAbsoluteGate", 48000, 2, 5.0, sine(1000.0, 48000, 0.0002), NAN},
        {"shorterThanOneBlock", 48000, 2, 0.39, sine1k, NAN},
    };
    for (const TToneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double lufs = meterReading(frames(c.rate, c.channels, c.seconds, c.signal), c.rate, c.channels);
        // A NaN never compares near anything, so an expected NaN needs its own check.
        if (std::isnan(c.lufs)) EXPECT_TRUE(std::isnan(lufs)) << lufs;
        else EXPECT_NEAR(lufs, c.lufs, 0.05);
    }
}

// Both kinds of pass: the eight-lane ones where the processor has them, and the four-lane ones
// every processor runs.
TEST(LoudnessMeter, AgreesWithLibebur128AtEveryRate) {
    // Eleven rates times one and two channels; each song is read with both kinds of pass against
    // the same reference.
    for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000})
        for (int channels : {1, 2}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
            // Built once, because the noise is stateful and a second build would give different
            // frames.
            const auto song = frames(rate, channels, 12.0, music(rate));
            const double reference = referenceReading(song, rate, channels);
            EXPECT_NEAR(meterReading(song, rate, channels), reference, 0.02);
            EXPECT_NEAR(meterReading(song, rate, channels, CLoudnessMeter::EPasses::narrow), reference, 0.02);
        }
}

TEST(LoudnessMeter, PiecesOfAnySizeReadAsOne) {
    const int rate = 44100;
    const auto song = frames(rate, 2, 10.0, music(rate));
    for (auto passes : {CLoudnessMeter::EPasses::fastest, CLoudnessMeter::EPasses::narrow}) {
        CLoudnessMeter pieces(rate, 2, passes);
        std::mt19937 generator(11);
        // total counts stereo frames; a take may be 0, so the meter has to accept empty pieces,
        // and the last take is cut to what remains.
        for (int64_t at = 0, total = static_cast<int64_t>(song.size()) / 2; at < total;) {
            const int64_t take = std::min<int64_t>(total - at, std::uniform_int_distribution<int64_t>(0, 5000)(generator));
            pieces.add(song.data() + at * 2, take);
            at += take;
        }
        // The pieced reading has to match the one-shot reading within 0.001.
        EXPECT_NEAR(pieces.integrated(), meterReading(song, rate, 2), 0.001);
    }
}

// ---- the decode channel, on songs other programs wrote ---------------------------------------

std::vector<std::string> corpusSongs() {
    std::vector<std::string> found;
    // Songs from installed game packages; only the paths that exist are returned.
    for (const char* path :
         {"/usr/share/games/njam/data/dali.xm", "/usr/share/games/njam/data/satisfy.xm",
          "/usr/share/games/btanks/data/tunes/glory.ogg", "/usr/share/games/btanks/data/tunes/boss-2.ogg",
          "/usr/share/games/frozen-bubble/snd/introzik.ogg", "/usr/share/games/chromium-bsu/wav/music_menu.wav"})
        if (std::filesystem::exists(path)) found.emplace_back(path);
    return found;
}

// Only .xm files are treated as modules.
bool isModule(const std::string& path) { return path.ends_with(".xm"); }

// Every frame the library's own decoder gives for the file, as the decode channel consumes them.
std::vector<int16_t> decodeAll(const std::string& path, int& rate, int& channels) {
    auto source = openFileSource(path.c_str(), 0, 0);
    // Modules are rendered at 44100 Hz by the module decoder, everything else by the stream
    // decoder.
    auto decoder = isModule(path) ? openModuleDecoder(std::move(source), 44100, false) : openStreamDecoder(std::move(source));
    std::vector<int16_t> all;
    if (!decoder) return all;
    rate = decoder->rate();
    channels = decoder->channels();
    std::vector<int16_t> block(8192 * static_cast<size_t>(channels));
    // Stops when read returns 0; got counts frames, so got × channels samples are appended.
    while (int64_t got = decoder->read(block.data(), 8192))
        all.insert(all.end(), block.begin(), block.begin() + got * channels);
    return all;
}

class LoudnessOfSongs : public AudioTest {};

TEST_F(LoudnessOfSongs, TheDecodeChannelMeasuresTheWholeSongAsLibebur128Does) {
    const auto songs = corpusSongs();
    // scripts/install-deps.sh installs the packages these come from.
    ASSERT_GE(songs.size(), 5u);
    for (const std::string& path : songs) {
        SCOPED_TRACE(path);
        // A decode-only channel, opened as a module or a stream to match the decoder used by
        // decodeAll.
        AudioHandle channel = isModule(path) ? audioLoadModule(0, path.c_str(), 0, 0, kAudioDecodeOnly, 0)
                                             : audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
        ASSERT_NE(channel, 0u);
        // Before any frame is consumed, the loudness reads NaN.
        EXPECT_TRUE(std::isnan(audioLoudness(channel))) << "nothing consumed yet";
        // The empty callback only drives the channel through the whole song, so the meter sees
        // every frame.
        forEachSnapshot(channel, [](const TSpectrum&) {});
        const float lufs = audioLoudness(channel);
        audioFreeStream(channel);

        int rate = 0, channels = 0;
        const auto song = decodeAll(path, rate, channels);
        ASSERT_FALSE(song.empty());
        // Both readings come from the same decoded frames, and the tolerance here is 0.1.
        EXPECT_NEAR(lufs, referenceReading(song, rate, channels), 0.1);
    }
}

TEST_F(LoudnessOfSongs, OnlyADecodeChannelHasALoudness) {
    TempDir dir;
    const auto path = dir / "tone.wav";
    ASSERT_TRUE(writeTone(path, EToneFormat::wav, 44100, 2, 44100 * 2, sine(1000.0, 44100)));
    // A device is needed before a channel can play.
    ASSERT_NE(audioInitDevice(-1, 44100, 0, nullptr, nullptr), 0u);
    AudioHandle playing = audioOpenFileStream(0, path.c_str(), 0, 0, 0);
    ASSERT_NE(playing, 0u);
    ASSERT_EQ(audioPlay(playing, 0), 1u);
    // Lets the playing channel run for 600 ms before its loudness is asked for.
    sleepMs(600);
    EXPECT_TRUE(std::isnan(audioLoudness(playing)));
    EXPECT_TRUE(std::isnan(audioLoudness(0)));
    // A playing channel, handle 0 and a handle that was never issued all read NaN.
    EXPECT_TRUE(std::isnan(audioLoudness(playing + 1000)));

    AudioHandle decoding = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
    forEachSnapshot(decoding, [](const TSpectrum&) {});
    // The full-scale 1 kHz stereo sine reads 0 LUFS, as in the reference tones.
    EXPECT_NEAR(audioLoudness(decoding), 0.0, 0.05);
    audioShutdown();
    // After shutdown the decode channel's handle no longer gives a reading.
    EXPECT_TRUE(std::isnan(audioLoudness(decoding)));
}

}  // namespace
