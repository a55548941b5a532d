// The fingerprint a decode channel takes of the music it consumes: one song gives nearly the same
// fingerprint from any faithful file of it, and different songs give fingerprints far apart, so
// a best score can follow a song to a new file and never to another song.
#include <bit>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "RealFileCorpus.h"
#include "external/FingerprintText.h"

namespace {

const char* const kSong = "/usr/share/games/frozen-bubble/snd/frozen-mainzik-1p.ogg";
const char* const kOtherSongs[] = {"/usr/share/games/frozen-bubble/snd/introzik.ogg",
                                   "/usr/share/games/btanks/data/tunes/gameboy.ogg"};

// Decodes the whole file as the ride's analysis does and takes the fingerprint at the end.
std::string fingerprintOf(const std::string& path) {
    AudioHandle channel = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
    if (channel == 0) channel = audioLoadModule(0, path.c_str(), 0, 0, kAudioDecodeOnly, 0);
    if (channel == 0) return "cannot open " + path;
    forEachSnapshot(channel, [](const TSpectrum&) {});
    std::string text(audioFingerprint(channel, nullptr, 0), '\0');
    audioFingerprint(channel, text.data(), static_cast<uint32_t>(text.size() + 1));
    audioFreeStream(channel);
    return text;
}

std::vector<uint32_t> raw(const std::string& text) { return fingerprintWordsOf(text); }

// The share of differing bits at the best alignment within about a second either way; 0.5 is
// what unrelated music gives.
double bitError(const std::string& a, const std::string& b) {
    const std::vector<uint32_t> x = raw(a), y = raw(b);
    double best = 1.0;
    for (int offset = -8; offset <= 8; ++offset) {
        int bits = 0, compared = 0;
        for (int i = std::max(0, -offset); i < static_cast<int>(x.size()) && i + offset < static_cast<int>(y.size()); ++i) {
            bits += std::popcount(x[static_cast<size_t>(i)] ^ y[static_cast<size_t>(i + offset)]);
            ++compared;
        }
        if (compared > 100) best = std::min(best, bits / (32.0 * compared));
    }
    return best;
}

class Fingerprint : public AudioTest {};

TEST_F(Fingerprint, OneSongAcrossFilesIsCloseAndOtherSongsAreFar) {
    TempDir dir;
    struct TVariant {
        const char* file;
        const char* ffmpegArgs;
    };
    const TVariant variants[] = {{"song.flac", "-c:a flac"}, {"song-48k.flac", "-ar 48000 -c:a flac"},
                                {"song-22k.flac", "-ar 22050 -c:a flac"}, {"song.mp3", "-c:a libmp3lame -b:a 96k"}};
    const std::string original = fingerprintOf(kSong);
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(fingerprintOf(kSong), original) << "one file, one fingerprint";
    for (const TVariant& v : variants) {
        SCOPED_TRACE(v.file);
        ASSERT_TRUE(runFfmpeg("-i " + quoted(kSong) + " " + v.ffmpegArgs + " " + quoted(dir / v.file)));
        // Measured: 0 for the FLAC files at every rate, 0.009 for the MP3.
        EXPECT_LT(bitError(original, fingerprintOf((dir / v.file).string())), 0.1);
    }
    for (const char* other : kOtherSongs) {
        SCOPED_TRACE(other);
        const std::string theirs = fingerprintOf(other);
        ASSERT_FALSE(theirs.empty());
        EXPECT_GT(bitError(original, theirs), 0.35);  // measured 0.49 and 0.52
    }
}

// A song whose channels are inverted copies of each other cancels in the mean of the channels;
// its fingerprint is of the music all the same. Music with equal channels keeps the fingerprint
// of its mono mix exactly, so records of such songs still match.
TEST_F(Fingerprint, FollowsTheMusicWhateverThePhaseBetweenTheChannels) {
    TempDir dir;
    const auto mono = dir / "mono.flac", twin = dir / "twin.flac", opposite = dir / "opposite.flac";
    ASSERT_TRUE(runFfmpeg("-i " + quoted(kSong) + " -ac 1 -c:a flac " + quoted(mono)));
    ASSERT_TRUE(runFfmpeg("-i " + quoted(mono) + " -af \"pan=stereo|c0=c0|c1=c0\" -c:a flac " + quoted(twin)));
    ASSERT_TRUE(runFfmpeg("-i " + quoted(kSong) + " -af \"pan=stereo|c0=c0|c1=-1*c1\" -c:a flac " + quoted(opposite)));
    const std::string original = fingerprintOf(kSong);
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(fingerprintOf(twin.string()), fingerprintOf(mono.string()));
    EXPECT_LT(bitError(original, fingerprintOf(opposite.string())), 0.1);
}

TEST_F(Fingerprint, AModuleGivesOne) {
    const std::vector<std::string> modules = corpusModules();
    ASSERT_FALSE(modules.empty());
    EXPECT_GT(raw(fingerprintOf(modules.front())).size(), 100u);
}

// What the operation answers for each kind of handle, and how it writes into a short buffer.
TEST_F(Fingerprint, AnswersAsDeclared) {
    TempDir dir;
    const auto tone = dir / "tone.wav";
    const auto blip = dir / "blip.wav";
    ASSERT_TRUE(writeTone(tone, EToneFormat::wav, 44100, 2, 44100 * 30, sine(440.0, 44100, 0.5)));
    ASSERT_TRUE(writeTone(blip, EToneFormat::wav, 44100, 2, 44100 / 2, sine(440.0, 44100, 0.5)));
    EXPECT_EQ(audioFingerprint(0, nullptr, 0), 0u);

    ASSERT_NE(audioInitDevice(-1, 44100, 0, nullptr, nullptr), 0u);
    const AudioHandle playing = audioOpenFileStream(0, tone.c_str(), 0, 0, 0);
    ASSERT_NE(playing, 0u);
    EXPECT_EQ(audioFingerprint(playing, nullptr, 0), 0u) << "a playing channel takes none";

    const AudioHandle shortSong = audioOpenFileStream(0, blip.c_str(), 0, 0, kAudioDecodeOnly);
    forEachSnapshot(shortSong, [](const TSpectrum&) {});
    // Half a second is too short for a word of its own: it is heard out in silence until it
    // makes one, so a jingle is still known by its music.
    std::string shortText(audioFingerprint(shortSong, nullptr, 0), '\0');
    ASSERT_FALSE(shortText.empty()) << "half a second of music has a fingerprint";
    audioFingerprint(shortSong, shortText.data(), static_cast<uint32_t>(shortText.size() + 1));
    EXPECT_GE(raw(shortText).size(), 1u) << shortText;
    EXPECT_LE(raw(shortText).size(), 2u) << "no more silence than the first word needs: " << shortText;
    audioFreeStream(shortSong);

    const AudioHandle decoded = audioOpenFileStream(0, tone.c_str(), 0, 0, kAudioDecodeOnly);
    forEachSnapshot(decoded, [](const TSpectrum&) {});
    const uint32_t length = audioFingerprint(decoded, nullptr, 0);
    ASSERT_GT(length, 0u);
    std::string text(length + 4, '#');
    for (uint32_t size : {1u, length}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(audioFingerprint(decoded, text.data(), size), length);
        EXPECT_EQ(text, std::string(length + 4, '#')) << "no room for the text and its zero: nothing is written";
    }
    EXPECT_EQ(audioFingerprint(decoded, text.data(), length + 1), length);
    EXPECT_EQ(text.substr(0, length + 1), std::string(text.c_str()) + '\0');
    EXPECT_EQ(text.rfind(kFingerprintTextPrefix, 0), 0u) << text;
    EXPECT_GT(raw(text.c_str()).size(), 200u) << "our text of a word per 0.124 s of 30 s of music";

    audioFreeStream(decoded);
    EXPECT_EQ(audioFingerprint(decoded, nullptr, 0), 0u) << "a freed handle";
}

}  // namespace
