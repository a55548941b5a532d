// One short song (a 1 kHz tone over noise) in every format a player may own, each variant
// written by ffmpeg at test time from the same 16-bit WAV. Each must open as a stream and not
// as a module, last as long as the original, and analyse like it: the tone in its bin at its
// strength, and the same band values, at whatever rate it was written.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <random>

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "audio/Decoder.h"

namespace {

constexpr double kToneHz = 1000.0;
constexpr double kToneAmplitude = 0.5;
constexpr double kNoiseAmplitude = 0.05;
constexpr double kSeconds = 8.0;
constexpr int kReferenceRate = 44100;

struct TVariant {
    const char* name;
    const char* file;
    const char* ffmpegArgs;  // null: the reference itself
    int rate;                // of the decoded stream
    int heardChannels;       // what the channel counts its frames in (more are mixed to stereo)
    bool lossy;
    bool eightBit = false;
};

// The surround row: the whole song in front, centre and surrounds alike, so that the fold-down
// (centre and surrounds at -3 dB, each side divided by 1 + 2 × 0.7071) gives it back at full
// strength, and the whole song again on the LFE, which the fold-down leaves out.
#define SURROUND_PAN "pan=5.1|FL=c0|FR=c1|FC=c0|LFE=c0|BL=c0|BR=c1"

const TVariant kVariants[] = {
    {"wav16", "song.wav", nullptr, 44100, 2, false},
    {"wavFloat", "float.wav", "-c:a pcm_f32le", 44100, 2, false},
    {"wavDouble", "double.wav", "-c:a pcm_f64le", 44100, 2, false},
    {"aiffFloat", "float.aiff", "-c:a pcm_f32be", 44100, 2, false},
    {"cafDouble", "double.caf", "-c:a pcm_f64le", 44100, 2, false},
    {"flac24at96k", "hires.flac", "-ar 96000 -c:a flac -sample_fmt s32 -bits_per_raw_sample 24", 96000, 2, false},
    {"wav24at192k", "hires.wav", "-ar 192000 -c:a pcm_s24le", 192000, 2, false},
    {"wav8bitMonoAt8k", "low.wav", "-ac 1 -ar 8000 -c:a pcm_u8", 8000, 1, false, true},
    {"vorbis51", "surround.ogg", "-af '" SURROUND_PAN "' -c:a libvorbis -q:a 6", 44100, 2, true},
    {"mp3VbrAt48k", "vbr.mp3", "-ar 48000 -c:a libmp3lame -q:a 2", 48000, 2, true},
    {"mp3BigPicture", "picture.mp3", "-c:a libmp3lame -b:a 192k", 44100, 2, true},
    {"aacM4a", "aac.m4a", "-c:a aac -b:a 192k", 44100, 2, true},
    {"alacM4a", "alac.m4a", "-c:a alac", 44100, 2, false},
    {"wma", "song.wma", "-c:a wmav2 -b:a 192k", 44100, 2, true},
    {"wavpack", "song.wv", "-c:a wavpack", 44100, 2, false},
    {"matroskaVorbis", "song.mka", "-c:a libvorbis -q:a 6", 44100, 2, true},
    {"opus", "song.opus", "-c:a libopus -b:a 160k", 48000, 2, true},
    {"webmOpus", "song.webm", "-c:a libopus -b:a 160k", 48000, 2, true},
};

// Tolerances, relative to the reference row. Lossless rows differ only by rounding, at any rate
// (0.05 % seen at 96 and 192 kHz). Lossy codecs keep a steady tone within a few per cent
// (3 % seen) but re-shape the noise: their band values, mostly noise, differ by up to 8.4 % (WMA)
// and get 12 %.
constexpr double kLengthTolerance = 0.01;
constexpr double kKnownLengthTolerance = 0.02;
constexpr double kToneToleranceLossless = 0.01;
constexpr double kToneToleranceLossy = 0.05;
constexpr double kBandToleranceLossless = 0.005;
constexpr double kBandToleranceLossy = 0.12;
// 8-bit samples add quantisation noise (2.3 % seen), and their truncation a DC offset of half a
// step, which band 0 holds: that band is left out.
constexpr double kBandToleranceEightBit = 0.04;
// Where a rate's transform is not exactly 2048 × rate / 44100 frames (every rate here but the
// multiples of 11025), the spectrum is read between the transform's bins: linear interpolation
// takes up to 9 % of a tone's strength (6 % seen; 8.8 % at 8 kHz), and a tone's band moves
// with where the tone falls between the transform's bins (a tone's magnitudes sum to 2 A on a
// bin, about 2.1 A halfway; this song's tone band differs by 0.94 % at 96 and 192 kHz).
// Bands of noise stay within the lossless tolerance.
bool readBetweenBins(int rate) { return rate % 11025 != 0; }
constexpr double kToneLossBetweenBins = 0.09;
constexpr double kBandToleranceLosslessBetweenBins = 0.015;
// Bands compared: up to 10 kHz, below every lossy codec's low-pass, and at a low rate the
// bands wholly below its resampler's cut-off (90 % of the Nyquist frequency).
constexpr int kBandsCompared = 23;
bool bandBelowNyquist(int band, int rate) { return (20 * band + 20) * 44100.0 / 2048 <= 0.9 * rate / 2; }

// An ID3v2.3 tag around one picture frame of the given size, of random bytes (sync words and all).
std::vector<unsigned char> id3WithPicture(size_t pictureBytes) {
    std::vector<unsigned char> body;
    const std::string mime = "image/jpeg";
    std::vector<unsigned char> frame = {0};  // text encoding
    frame.insert(frame.end(), mime.begin(), mime.end());
    frame.insert(frame.end(), {0, 3, 0});  // mime end, front cover, empty description
    std::mt19937 generator(7);
    for (size_t i = 0; i < pictureBytes; ++i) frame.push_back(static_cast<unsigned char>(generator()));
    const uint32_t frameSize = static_cast<uint32_t>(frame.size());
    body.insert(body.end(), {'A', 'P', 'I', 'C'});
    for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<unsigned char>(frameSize >> shift));
    body.insert(body.end(), {0, 0});
    body.insert(body.end(), frame.begin(), frame.end());
    std::vector<unsigned char> tag = {'I', 'D', '3', 3, 0, 0};
    const uint32_t size = static_cast<uint32_t>(body.size());
    for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<unsigned char>((size >> shift) & 0x7F));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

using TBytes = std::vector<unsigned char>;

// Random bytes, sync words and all, as a picture's compressed data is.
TBytes randomBytes(size_t count, unsigned seed) {
    TBytes bytes(count);
    std::mt19937 generator(seed);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(generator());
    return bytes;
}

void appendBigEndian(TBytes& out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}
void appendLittleEndian(TBytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(value >> shift));
}
void appendSynchsafe(TBytes& out, uint32_t value) {
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<unsigned char>((value >> shift) & 0x7F));
}
void appendText(TBytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// An ID3v2.4 tag as taggers append it after the music: one PRIV frame of random bytes, and the
// footer that lets a reader find it from the end.
TBytes appendedId3v24(size_t payloadBytes) {
    TBytes frame;
    appendText(frame, "PRIV");
    appendSynchsafe(frame, static_cast<uint32_t>(payloadBytes + 6));
    frame.insert(frame.end(), {0, 0});
    appendText(frame, "test");
    frame.push_back(0);
    frame.push_back('!');
    const TBytes payload = randomBytes(payloadBytes - 1, 3);
    frame.insert(frame.end(), payload.begin(), payload.end());
    TBytes tag = {'I', 'D', '3', 4, 0, 0x10};
    appendSynchsafe(tag, static_cast<uint32_t>(frame.size()));
    tag.insert(tag.end(), frame.begin(), frame.end());
    tag.insert(tag.end(), {'3', 'D', 'I', 4, 0, 0x10});
    appendSynchsafe(tag, static_cast<uint32_t>(frame.size()));
    return tag;
}

// An APEv2 tag, header and footer around one binary item (a cover picture) of random bytes.
TBytes apeTag(size_t valueBytes) {
    TBytes item;
    appendLittleEndian(item, static_cast<uint32_t>(valueBytes));
    appendLittleEndian(item, 1u << 1);  // binary
    appendText(item, "Cover Art (Front)");
    item.push_back(0);
    const TBytes value = randomBytes(valueBytes, 5);
    item.insert(item.end(), value.begin(), value.end());
    auto headerOrFooter = [&](bool header) {
        TBytes bytes;
        appendText(bytes, "APETAGEX");
        appendLittleEndian(bytes, 2000);
        appendLittleEndian(bytes, static_cast<uint32_t>(item.size() + 32));
        appendLittleEndian(bytes, 1);
        appendLittleEndian(bytes, 0x80000000u | (header ? 0x20000000u : 0u));
        bytes.insert(bytes.end(), 8, 0);
        return bytes;
    };
    TBytes tag = headerOrFooter(true);
    tag.insert(tag.end(), item.begin(), item.end());
    const TBytes footer = headerOrFooter(false);
    tag.insert(tag.end(), footer.begin(), footer.end());
    return tag;
}

TBytes id3v1Tag() {
    TBytes tag;
    appendText(tag, "TAG");
    std::string fields = "A song with a long tail of tags";
    fields.resize(125, '\0');
    appendText(tag, fields);
    return tag;
}

// Lyrics3 version 2: a LYR field of text, then the size in six digits and its end mark.
TBytes lyrics3Tag(size_t textBytes) {
    std::string text;
    for (size_t i = 0; text.size() < textBytes; ++i) text += "la la la " + std::to_string(i) + "\r\n";
    text.resize(std::min<size_t>(textBytes, 99999));
    char sizeField[16];
    TBytes tag;
    appendText(tag, "LYRICSBEGIN");
    std::snprintf(sizeField, sizeof sizeField, "LYR%05zu", text.size());
    appendText(tag, sizeField);
    appendText(tag, text);
    std::snprintf(sizeField, sizeof sizeField, "%06zu", tag.size());
    appendText(tag, sizeField);
    appendText(tag, "LYRICS200");
    return tag;
}

// A FLAC file with a PICTURE block of random bytes right after its STREAMINFO.
TBytes withFlacPicture(const TBytes& flac, size_t pictureBytes) {
    constexpr size_t kStreamInfoEnd = 4 + 4 + 34;
    TBytes block;
    appendBigEndian(block, 3, 4);  // front cover
    appendBigEndian(block, 10, 4);
    appendText(block, "image/jpeg");
    appendBigEndian(block, 0, 4);  // no description
    for (uint32_t field : {1000u, 1000u, 24u, 0u}) appendBigEndian(block, field, 4);
    appendBigEndian(block, static_cast<uint32_t>(pictureBytes), 4);
    const TBytes picture = randomBytes(pictureBytes, 9);
    block.insert(block.end(), picture.begin(), picture.end());
    TBytes out(flac.begin(), flac.begin() + kStreamInfoEnd);
    const bool streamInfoWasLast = (out[4] & 0x80) != 0;
    out[4] &= 0x7F;
    out.push_back(streamInfoWasLast ? 0x86 : 0x06);
    appendBigEndian(out, static_cast<uint32_t>(block.size()), 3);
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), flac.begin() + kStreamInfoEnd, flac.end());
    return out;
}

TBytes concat(std::initializer_list<TBytes> parts) {
    TBytes out;
    for (const TBytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TSignal toneOverNoise() {
    // The same noise on both sides, so that a mono mix of the song is the song.
    auto noise = std::make_shared<std::vector<float>>(static_cast<size_t>(kSeconds * kReferenceRate));
    std::mt19937 generator(42);
    std::uniform_real_distribution<float> uniform(-kNoiseAmplitude, kNoiseAmplitude);
    for (float& n : *noise) n = uniform(generator);
    TSignal tone = sine(kToneHz, kReferenceRate, kToneAmplitude);
    return [noise, tone](int64_t n, int c) { return tone(n, c) + (*noise)[static_cast<size_t>(n)]; };
}

struct TAnalysis {
    double seconds = 0;
    double knownSeconds = 0;  // what the channel said before decoding
    uint64_t bytesPerSecond = 0;
    size_t snapshots = 0;
    std::vector<double> meanBins = std::vector<double>(1024, 0.0);
    int peak = 0;
    double toneStrength = 0;  // root of the energy of the bins around the peak: the same wherever the
                              // tone falls between two bins

    double band(int b) const {
        double sum = 0;
        for (int k = 20 * b; k < 20 * b + 20; ++k) sum += meanBins[static_cast<size_t>(k)];
        return sum / 20;
    }
};

// The ride's analysis loop, averaging the spectra of all snapshots.
TAnalysis analyse(AudioHandle channel) {
    TAnalysis a;
    a.bytesPerSecond = audioSecondsToBytes(channel, 1.0);
    a.knownSeconds = double(audioLengthBytes(channel)) / double(a.bytesPerSecond);
    a.snapshots = forEachSnapshot(channel, [&a](const TSpectrum& bins) {
        for (size_t k = 0; k < bins.size(); ++k) a.meanBins[k] += bins[k];
    });
    a.seconds = double(audioPositionBytes(channel, kAudioPositionBytes)) / double(a.bytesPerSecond);
    for (double& m : a.meanBins) m /= double(std::max<size_t>(a.snapshots, 1));
    a.peak = static_cast<int>(std::max_element(a.meanBins.begin(), a.meanBins.end()) - a.meanBins.begin());
    double energy = 0;
    for (int k = std::max(0, a.peak - 3); k <= std::min(1023, a.peak + 3); ++k)
        energy += a.meanBins[static_cast<size_t>(k)] * a.meanBins[static_cast<size_t>(k)];
    a.toneStrength = std::sqrt(energy);
    return a;
}

class Formats : public AudioTest {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        failure = new std::string(writeSongs());
    }
    static void TearDownTestSuite() {
        delete dir;
        delete failure;
        dir = nullptr;
        failure = nullptr;
    }
    // Files that could not be made fail every test: a failure in the suite's own set-up would
    // only leave them skipped, and a run without ffmpeg would pass.
    void SetUp() override {
        AudioTest::SetUp();
        ASSERT_TRUE(failure->empty()) << *failure;
    }
    // The song in every format; what went wrong, or nothing.
    static std::string writeSongs() {
        if (!writeTone(*dir / "song.wav", EToneFormat::wav, kReferenceRate, 2,
                       static_cast<int64_t>(kSeconds * kReferenceRate), toneOverNoise()))
            return "could not write song.wav";
        for (const TVariant& v : kVariants) {
            if (v.ffmpegArgs == nullptr) continue;
            if (!runFfmpeg("-i " + quoted(*dir / "song.wav") + " " + v.ffmpegArgs + " " + quoted(*dir / v.file)))
                return std::string("ffmpeg could not write ") + v.file + " (is the ffmpeg package installed?)";
        }
        // A 1 MB cover picture in front of the MP3's own tag, as music shops deliver them.
        auto mp3 = readBytes(*dir / "picture.mp3");
        auto tagged = id3WithPicture(1 << 20);
        tagged.insert(tagged.end(), mp3.begin(), mp3.end());
        writeBytes(*dir / "picture.mp3", tagged);
        return "";
    }
    static TAnalysis analyseFile(const char* file) {
        AudioHandle channel = audioOpenFileStream(0, (*dir / file).c_str(), 0, 0, kAudioDecodeOnly);
        EXPECT_NE(channel, 0u) << file << " does not open as a stream";
        TAnalysis a = channel != 0 ? analyse(channel) : TAnalysis{};
        audioFreeStream(channel);
        return a;
    }
    static TempDir* dir;
    static std::string* failure;
};
TempDir* Formats::dir = nullptr;
std::string* Formats::failure = nullptr;

TEST_F(Formats, EachVariantOpensAsAStreamAndAnalysesLikeTheOriginal) {
    const TAnalysis reference = analyseFile("song.wav");
    ASSERT_GT(reference.snapshots, 100u);
    for (const TVariant& v : kVariants) {
        SCOPED_TRACE(v.name);
        const std::string path = *dir / v.file;
        EXPECT_EQ(audioLoadModule(0, path.c_str(), 0, 0, kAudioDecodeOnly, 0), 0u) << "opened as a module";
        const TAnalysis a = analyseFile(v.file);
        if (a.snapshots == 0) continue;

        EXPECT_EQ(a.bytesPerSecond, uint64_t(v.rate) * 2u * uint64_t(v.heardChannels));
        EXPECT_NEAR(a.seconds, kSeconds, kSeconds * kLengthTolerance);
        // An estimate for some formats (MP3 without a Xing header: the file size over the bit
        // rate), good enough to show how far the analysis has got.
        EXPECT_NEAR(a.knownSeconds, a.seconds, a.seconds * kKnownLengthTolerance);
        // Bins are 44100 / 2048 Hz apart at every rate.
        const int expectedBin = static_cast<int>(std::lround(kToneHz * 2048 / kReferenceRate));
        EXPECT_NEAR(a.peak, expectedBin, 1);
        const double toneTolerance = (v.lossy ? kToneToleranceLossy : kToneToleranceLossless) +
                                     (readBetweenBins(v.rate) ? kToneLossBetweenBins : 0.0);
        EXPECT_NEAR(a.toneStrength / reference.toneStrength, 1.0, toneTolerance);
        // The same bands at every rate: the resampled rows are the same music in the same bins.
        const double bandTolerance = v.eightBit ? kBandToleranceEightBit
                                     : v.lossy  ? kBandToleranceLossy
                                     : readBetweenBins(v.rate) ? kBandToleranceLosslessBetweenBins
                                                               : kBandToleranceLossless;
        for (int b = v.eightBit ? 1 : 0; b < kBandsCompared && bandBelowNyquist(b, v.rate); ++b)
            EXPECT_NEAR(a.band(b) / reference.band(b), 1.0, bandTolerance) << "band " << b;
    }
}

// The largest left and right peaks of the whole decoded file (0..32768), from the level words:
// each holds the peaks of 20 ms, and together they cover every frame.
std::pair<uint32_t, uint32_t> decodedPeaks(const std::string& path) {
    AudioHandle channel = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
    EXPECT_NE(channel, 0u);
    uint32_t left = 0, right = 0;
    while (audioIsActive(channel)) {
        const uint32_t word = audioLevel(channel);
        left = std::max<uint32_t>(left, leftPeak(word));
        right = std::max<uint32_t>(right, rightPeak(word));
    }
    audioFreeStream(channel);
    return {left, right};
}

TEST_F(Formats, SurroundFoldsDownWithoutClipping) {
    // Full scale in all six channels, each its own note, so the peaks meet now and then.
    const auto loud = *dir / "loud51.wav";
    ASSERT_TRUE(runFfmpeg("-f lavfi -i 'aevalsrc=exprs=sin(2*PI*220*t)|sin(2*PI*277*t)|sin(2*PI*330*t)|"
                          "sin(2*PI*55*t)|sin(2*PI*415*t)|sin(2*PI*494*t):c=5.1:s=48000:d=4' -c:a pcm_s16le " +
                          quoted(loud)));
    // Only the front left, at half scale.
    const auto frontLeft = *dir / "frontleft51.wav";
    ASSERT_TRUE(runFfmpeg("-f lavfi -i 'aevalsrc=exprs=0.5*sin(2*PI*440*t)|0|0|0|0|0:c=5.1:s=48000:d=2' "
                          "-c:a pcm_s16le " + quoted(frontLeft)));

    // Front, centre and one surround sum to at most the full scale once divided by 1 + 2 × 0.7071.
    const auto [loudLeft, loudRight] = decodedPeaks(loud.string());
    for (uint32_t peak : {loudLeft, loudRight}) {
        EXPECT_LT(peak, 32767u) << "the fold-down clips";
        EXPECT_GT(peak, 16000u) << "the fold-down is far quieter than it should be";
    }
    const auto [left, right] = decodedPeaks(frontLeft.string());
    EXPECT_NEAR(double(left), 0.5 * 32768 / (1 + 2 * M_SQRT1_2), 40.0);
    EXPECT_EQ(right, 0u);
}

TEST_F(Formats, OtherRatesPlayAtTheirOwnSpeed) {
    ASSERT_NE(audioInitDevice(-1, 44100, 0, nullptr, nullptr), 0u);
    for (const char* file : {"low.wav", "hires.flac", "hires.wav", "vbr.mp3"}) {
        SCOPED_TRACE(file);
        AudioHandle channel = audioOpenFileStream(0, (*dir / file).c_str(), 0, 0, 0);
        ASSERT_NE(channel, 0u);
        const double bytesPerSecond = double(audioSecondsToBytes(channel, 1.0));
        ASSERT_EQ(audioPlay(channel, 0), 1u);
        sleepMs(1000);
        // The position moves in whole snapshot strides (66.4 ms) and lags the device by a
        // buffer; a wrong rate would be off by a factor of two or more.
        const double played = double(audioPositionBytes(channel, kAudioPositionBytes)) / bytesPerSecond;
        EXPECT_GT(played, 0.6);
        EXPECT_LT(played, 1.15);
        TSpectrum bins{};
        ASSERT_GT(audioFetchFft(channel, bins.data(), kAudioFft2048), 0);
        EXPECT_NEAR(peakBin(bins), std::lround(kToneHz * 2048 / kReferenceRate), 1) << "the tone is heard in its bin";
        EXPECT_GT(bins[static_cast<size_t>(peakBin(bins))], 0.1f) << "the tone is heard";
        audioFreeStream(channel);
    }
}

struct TDecoded {
    int64_t knownFrames = 0;
    std::vector<int16_t> samples;
};

TDecoded decodeWhole(const std::filesystem::path& path) {
    TDecoded d;
    auto decoder = openStreamDecoder(openFileSource(path.c_str(), 0, 0));
    EXPECT_NE(decoder, nullptr) << path << " does not open";
    if (!decoder) return d;
    d.knownFrames = decoder->lengthFrames();
    std::vector<int16_t> chunk(4096 * static_cast<size_t>(decoder->channels()));
    while (int64_t got = decoder->read(chunk.data(), 4096))
        d.samples.insert(d.samples.end(), chunk.begin(), chunk.begin() + got * decoder->channels());
    return d;
}

// Tags are no music: a cover picture, lyrics or a tag appended at the end must not count in the
// length a file gives before decoding (the ride's loading bar is position over length), nor
// change a sample of what it decodes. MP3 without a Xing/Info header is where it shows: its
// length is the size of the frames over their bit rate, so the frames' size must be all it counts.
TEST_F(Formats, TagsCountNoMusic) {
    const auto song = quoted(*dir / "song.wav");
    ASSERT_TRUE(runFfmpeg("-i " + song + " -c:a libmp3lame -b:a 128k -write_xing 0 " + quoted(*dir / "cbr.mp3")));
    ASSERT_TRUE(runFfmpeg("-i " + song + " -c:a libmp3lame -b:a 128k " + quoted(*dir / "xing.mp3")));
    ASSERT_TRUE(runFfmpeg("-i " + song + " -c:a aac -b:a 128k " + quoted(*dir / "adts.aac")));
    constexpr size_t kBigTag = 5 << 20;
    const TBytes picture = id3WithPicture(kBigTag);
    auto front = [](TBytes tag) { return [tag](const TBytes& music) { return concat({tag, music}); }; };
    auto back = [](TBytes tag) { return [tag](const TBytes& music) { return concat({music, tag}); }; };
    const struct {
        const char* name;
        const char* file;  // the same music without these tags
        std::function<TBytes(const TBytes&)> tag;
    } cases[] = {
        {"id3v2PictureInFront", "cbr.mp3", front(picture)},
        {"apeInFront", "cbr.mp3", front(apeTag(kBigTag))},
        {"apeAndId3v1Behind", "cbr.mp3", back(concat({apeTag(kBigTag), id3v1Tag()}))},
        {"appendedId3v24", "cbr.mp3", back(appendedId3v24(kBigTag))},
        {"lyrics3AndId3v1Behind", "cbr.mp3", back(concat({lyrics3Tag(60000), id3v1Tag()}))},
        {"everythingAroundXing", "xing.mp3",
         [&](const TBytes& music) {
             return concat({picture, music, lyrics3Tag(3000), apeTag(1 << 20), appendedId3v24(1 << 20), id3v1Tag()});
         }},
        {"adtsWithPictureInFront", "adts.aac", front(id3WithPicture(1 << 20))},
        {"adtsWithApeBehind", "adts.aac", back(concat({apeTag(kBigTag), id3v1Tag()}))},
        {"flacWithPicture", "hires.flac", [&](const TBytes& flac) { return withFlacPicture(flac, kBigTag); }},
    };
    // Lengths from a bit rate are good to a codec frame or so (MP3's hold 1152 samples).
    constexpr int64_t kSlack = 2 * 1152;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TDecoded plain = decodeWhole(*dir / c.file);
        const int64_t musicFrames = static_cast<int64_t>(plain.samples.size() / 2);
        ASSERT_GT(musicFrames, 0);
        ASSERT_NEAR(double(plain.knownFrames), double(musicFrames), double(kSlack)) << "even without tags";
        const auto tagged = *dir / (std::string("tagged-") + c.name);
        writeBytes(tagged, c.tag(readBytes(*dir / c.file)));
        const TDecoded d = decodeWhole(tagged);
        EXPECT_NEAR(double(d.knownFrames), double(musicFrames), double(kSlack));
        EXPECT_EQ(d.samples.size(), plain.samples.size());
        EXPECT_TRUE(d.samples == plain.samples) << "the tags change what decodes";
    }
}

}  // namespace
