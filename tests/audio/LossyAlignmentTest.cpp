// Lossy formats hand out the music from its first sample: the encoder's priming (MP3's encoder
// delay, Vorbis's and Opus's pre-skip and granule positions, AAC's edit list) is dropped as the
// file tells, so frame k of every decoded variant is frame k of the source. The ride's snapshot k
// then lies over the same music whatever the file's format, and a song gives the same walls.
#include <cmath>
#include <memory>
#include <random>

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "audio/Decoder.h"

namespace {

// 48 kHz: Opus decodes at 48 kHz whatever it was made from, so one rate serves every row
// without a resampler's own delay in the comparison.
constexpr int kRate = 48000;
constexpr double kSeconds = 4.0;
// Lags searched either side of 0: more than two frames of any codec here (WMA's are 2048).
constexpr int kMaxLag = 4500;
// The decoded frames compared with the source: half a second from the middle of the song.
constexpr int64_t kWindowStart = kRate * 3 / 2;
constexpr int64_t kWindowFrames = kRate / 2;

struct TLossyVariant {
    const char* name;
    const char* file;
    const char* ffmpegArgs;
};

// WMA is left out: the ffmpeg program's WMA encoder primes one frame (2048) where WMA decoders
// drop two, and ASF records neither, so its files decode 2048 frames early with every decoder
// we could try (audio/README.md).
const TLossyVariant kLossy[] = {
    {"vorbis", "song.ogg", "-c:a libvorbis -q:a 6"},
    {"opus", "song.opus", "-c:a libopus -b:a 128k"},
    {"mp3", "song.mp3", "-c:a libmp3lame -q:a 0"},
    {"aacM4a", "song.m4a", "-c:a aac -b:a 192k"},
    {"matroskaVorbis", "song.mka", "-c:a libvorbis -q:a 6"},
    {"webmOpus", "song.webm", "-c:a libopus -b:a 128k"},
};

// White noise: its autocorrelation is one sharp peak, so a wrong lag cannot look right.
TSignal noise() {
    auto samples = std::make_shared<std::vector<float>>(static_cast<size_t>(kSeconds * kRate));
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
    for (float& s : *samples) s = uniform(generator);
    return [samples](int64_t n, int) { return (*samples)[static_cast<size_t>(n)]; };
}

// The decoder's whole output as a mono mix, through the same opener a channel uses.
std::vector<float> decodeMono(const std::filesystem::path& path, int& rate) {
    std::unique_ptr<CDecoder> decoder = openStreamDecoder(openFileSource(path.c_str(), 0, 0));
    if (!decoder) return {};
    rate = decoder->rate();
    const int channels = decoder->channels();
    std::vector<int16_t> block(4096 * static_cast<size_t>(channels));
    std::vector<float> mono;
    for (int64_t got; (got = decoder->read(block.data(), 4096)) > 0;)
        for (int64_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c) sum += block[static_cast<size_t>(i * channels + c)];
            mono.push_back(sum / static_cast<float>(channels * 32768));
        }
    return mono;
}

// The lag L at which decoded[k + L] best matches source[k] over the window.
int bestLag(const std::vector<float>& source, const std::vector<float>& decoded) {
    double best = -1e300;
    int lag = 0;
    for (int l = -kMaxLag; l <= kMaxLag; ++l) {
        double sum = 0;
        for (int64_t k = kWindowStart; k < kWindowStart + kWindowFrames; ++k)
            sum += double(source[static_cast<size_t>(k)]) * double(decoded[static_cast<size_t>(k + l)]);
        if (sum > best) {
            best = sum;
            lag = l;
        }
    }
    return lag;
}

}  // namespace

TEST(LossyAlignment, EveryLossyFormatStartsWhereItsSourceStarts) {
    TempDir dir;
    const auto source = dir / "song.wav";
    ASSERT_TRUE(writeTone(source, EToneFormat::wav, kRate, 2, static_cast<int64_t>(kSeconds * kRate), noise()));
    int sourceRate = 0;
    const std::vector<float> original = decodeMono(source, sourceRate);
    ASSERT_EQ(sourceRate, kRate);
    for (const TLossyVariant& v : kLossy) {
        SCOPED_TRACE(v.name);
        ASSERT_TRUE(runFfmpeg("-i " + quoted(source) + " " + v.ffmpegArgs + " " + quoted(dir / v.file)))
            << "ffmpeg could not write " << v.file;
        int rate = 0;
        const std::vector<float> decoded = decodeMono(dir / v.file, rate);
        ASSERT_EQ(rate, kRate);
        ASSERT_GE(decoded.size(), static_cast<size_t>(kWindowStart + kWindowFrames + kMaxLag));
        // Exactly 0 today for every row; a codec's filters may move the peak by a sample or two.
        const int lag = bestLag(original, decoded);
        EXPECT_LE(std::abs(lag), 2) << "decoded frame k + " << lag << " is the source's frame k";
    }
}
