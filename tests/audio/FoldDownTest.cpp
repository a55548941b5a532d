// Files of more than two channels, in the layouts players meet and a few they should not choke
// on, each opened again and again in one process: the fold-down must give the music back at its
// own strength on both sides every time (channels of no known place as their mean), leave the
// LFE out, or refuse the file and say why. The
// fold-down's matrix was once overrun inside FFmpeg on every such opening; FFmpeg is not built
// with our sanitizers, so it is valgrind, in a build without them, that shows it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "AudioTestSupport.h"

namespace {

constexpr int kRate = 48000;
constexpr double kSeconds = 1.0;
constexpr int kOpenings = 20;
// Every channel but the LFE carries the same tone at this strength, so that a fold-down whose
// sides are divided by their sums gives it back unchanged; the LFE carries a louder, lower one
// that would show in the peaks if it leaked into the mix.
constexpr double kAmplitude = 0.5;
constexpr double kLfeAmplitude = 0.9;
// 16-bit rounding, and a 440 Hz peak falling between two samples at 48 kHz (0.04 %).
constexpr double kPeakTolerance = 0.005;

struct TLayout {
    const char* name;
    const char* file;
    const char* layout;  // ffmpeg's name for it; null: the channels alone, no layout in the file
    int channels;
    std::vector<int> lfe;  // which channels are LFE
    int heardChannels;     // what it decodes to: 1 for the mean of channels of no known place
};

// FLAC where it holds the layout; WAV's channel mask for what FLAC lacks (2.1) and for no mask
// at all; MOV for the one layout it names beyond WAV's mask. No container we tried (WAV, CAF,
// MOV, Matroska) keeps 22.2, so that row reaches us as 24 channels of no layout, which FFmpeg's
// usual layout for the count makes 22.2 again.
const TLayout kLayouts[] = {
    {"mono", "mono.wav", "mono", 1, {}, 1},
    {"2.1", "2.1.wav", "2.1", 3, {2}, 2},
    {"3.0", "3.0.flac", "3.0", 3, {}, 2},
    {"quad", "quad.flac", "quad", 4, {}, 2},
    {"5.0", "5.0.flac", "5.0", 5, {}, 2},
    {"5.1", "5.1.flac", "5.1", 6, {3}, 2},
    {"6.1", "6.1.flac", "6.1", 7, {3}, 2},
    {"7.1", "7.1.flac", "7.1", 8, {3}, 2},
    {"hexadecagonal", "hexadecagonal.mov", "hexadecagonal", 16, {}, 2},
    {"22.2", "22.2.wav", "22.2", 24, {3, 18}, 2},
    // Nothing says where these channels go. Sixteen are taken for the usual 16-channel layout;
    // no layout has 9 or 32, so they play as the mean of their channels.
    {"9 without a layout", "9.wav", nullptr, 9, {}, 1},
    {"16 without a layout", "16.wav", nullptr, 16, {}, 2},
    {"32 without a layout", "32.wav", nullptr, 32, {}, 1},
};

std::string tones(const TLayout& l) {
    std::string exprs;
    for (int c = 0; c < l.channels; ++c) {
        const bool lfe = std::find(l.lfe.begin(), l.lfe.end(), c) != l.lfe.end();
        if (c > 0) exprs += '|';
        exprs += lfe ? std::to_string(kLfeAmplitude) + "*sin(2*PI*55*t)"
                     : std::to_string(kAmplitude) + "*sin(2*PI*440*t)";
    }
    return exprs;
}

struct TDecodedPeaks {
    uint64_t bytesPerSecond = 0;
    double seconds = 0;
    uint32_t left = 0;
    uint32_t right = 0;
};

// The whole file read as the ride reads it, one 20 ms level at a time.
TDecodedPeaks readToTheEnd(AudioHandle channel) {
    TDecodedPeaks d;
    d.bytesPerSecond = audioSecondsToBytes(channel, 1.0);
    while (audioIsActive(channel)) {
        const uint32_t word = audioLevel(channel);
        if (word == 0xFFFFFFFFu) break;  // refused: the seconds read so far tell
        d.left = std::max<uint32_t>(d.left, leftPeak(word));
        d.right = std::max<uint32_t>(d.right, rightPeak(word));
    }
    d.seconds = double(audioPositionBytes(channel, kAudioPositionBytes)) / double(d.bytesPerSecond);
    return d;
}

std::string lastError() {
    std::string text(audioLastError(nullptr, 0), '\0');
    audioLastError(text.data(), static_cast<uint32_t>(text.size() + 1));
    return text;
}

using FoldDown = AudioTest;

TEST_F(FoldDown, EachLayoutFoldsAtItsOwnStrengthOnEveryOpening) {
    TempDir dir;
    for (const TLayout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        const std::string layout = l.layout != nullptr ? std::string(":c=") + l.layout : "";
        ASSERT_TRUE(runFfmpeg("-f lavfi -i 'aevalsrc=exprs=" + tones(l) + layout + ":s=" + std::to_string(kRate) +
                              ":d=" + std::to_string(kSeconds) + "' -c:a " +
                              (std::string(l.file).ends_with(".flac") ? "flac" : "pcm_s16le") + " " +
                              quoted(dir / l.file)));
        const std::string path = dir / l.file;
        const double expectedPeak = kAmplitude * 32768;
        for (int opening = 0; opening < kOpenings; ++opening) {
            SCOPED_TRACE("opening " + std::to_string(opening));
            AudioHandle channel = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
            ASSERT_NE(channel, 0u) << lastError();
            const TDecodedPeaks d = readToTheEnd(channel);
            audioFreeStream(channel);
            EXPECT_EQ(d.bytesPerSecond, uint64_t(kRate) * 2u * uint64_t(l.heardChannels));
            EXPECT_NEAR(d.seconds, kSeconds, 0.03);
            EXPECT_NEAR(double(d.left), expectedPeak, expectedPeak * kPeakTolerance);
            // A mono channel's level gives its one peak on both sides.
            EXPECT_NEAR(double(d.right), expectedPeak, expectedPeak * kPeakTolerance);
        }
    }
}

const char* const kSong = "/usr/share/games/frozen-bubble/snd/frozen-mainzik-1p.ogg";

// ffmpeg's pan filter: n output channels (a layout name, or "N channels" for none), each fed the
// song's left or right in turn.
std::string pan(const std::string& layout, int channels) {
    std::string filter = "pan=" + layout;
    for (int c = 0; c < channels; ++c) filter += "|c" + std::to_string(c) + "=c" + std::to_string(c % 2);
    return "-af '" + filter + "'";
}

// Five seconds of the song, from 20 s on, through these filters and encoder options.
bool songClip(const std::string& options, const std::filesystem::path& file, double from = 20.0) {
    return runFfmpeg("-ss " + std::to_string(from) + " -t 5 -i " + quoted(kSong) + " " + options + " " + quoted(file));
}

// A WAV whose channel mask holds only bits no speaker has (20 to 23): ffmpeg writes 4.0's mask,
// which is then overwritten in the fmt chunk's extensible part.
bool maskOfReservedBits(const std::filesystem::path& file) {
    const std::filesystem::path plain = file.string() + ".4.0.wav";
    if (!songClip(pan("4.0", 4) + " -c:a pcm_s16le", plain)) return false;
    std::ifstream in(plain, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t fmt = bytes.find("fmt ");
    if (fmt == std::string::npos || bytes.size() < fmt + 32) return false;
    const unsigned char mask[] = {0x00, 0x00, 0xF0, 0x00};  // 0x00F00000, little-endian
    bytes.replace(fmt + 28, 4, reinterpret_cast<const char*>(mask), 4);
    std::ofstream(file, std::ios::binary) << bytes;
    return true;
}

struct TDecodedSong {
    AudioHandle channel = 0;
    std::string refusal;
    uint64_t bytesPerSecond = 0;
    double seconds = 0;        // decoded, read as the ride reads it
    double knownSeconds = 0;   // what the decoder said before decoding
    uint32_t lastPeak = 0;     // the loudest level of the last two seconds
};

TDecodedSong decodeWhole(const std::filesystem::path& file) {
    TDecodedSong d;
    d.channel = audioOpenFileStream(0, file.c_str(), 0, 0, kAudioDecodeOnly);
    if (d.channel == 0) {
        d.refusal = lastError();
        return d;
    }
    d.bytesPerSecond = audioSecondsToBytes(d.channel, 1.0);
    d.knownSeconds = double(audioLengthBytes(d.channel)) / double(d.bytesPerSecond);
    std::vector<uint32_t> peaks;
    while (audioIsActive(d.channel)) {
        const uint32_t word = audioLevel(d.channel);
        if (word == 0xFFFFFFFFu) break;
        peaks.push_back(std::max<uint32_t>(leftPeak(word), rightPeak(word)));
    }
    d.seconds = double(audioPositionBytes(d.channel, kAudioPositionBytes)) / double(d.bytesPerSecond);
    for (size_t i = peaks.size() > 100 ? peaks.size() - 100 : 0; i < peaks.size(); ++i) d.lastPeak = std::max(d.lastPeak, peaks[i]);
    audioFreeStream(d.channel);
    return d;
}

// Files that were refused with no word of why, though FFmpeg decodes them: raw AC-3 and E-AC-3
// (the same streams ride in Matroska), channels of no layout beyond our fold-down's 64-wide
// matrix or with none of FFmpeg's, first-order ambisonics in Opus, a WAV whose mask names no
// speaker. Each rides whole: all five seconds, loud to the end.
TEST_F(FoldDown, FilesOnceRefusedRideWhole) {
    ASSERT_TRUE(std::filesystem::exists(kSong));
    struct TCase {
        const char* name;
        std::string options;  // the ffmpeg options that make it
        int heardChannels;
    };
    const TCase cases[] = {
        {"mono.ac3", pan("mono", 1) + " -c:a ac3", 1},
        {"stereo.ac3", "-c:a ac3", 2},
        {"2.1.ac3", pan("2.1", 3) + " -c:a ac3", 2},
        {"quad.ac3", pan("quad", 4) + " -c:a ac3", 2},
        {"5.1.ac3", pan("5.1", 6) + " -c:a ac3", 2},
        {"5.1 at 48 kHz.ac3", "-ar 48000 " + pan("5.1", 6) + " -c:a ac3", 2},
        {"stereo.eac3", "-c:a eac3", 2},
        {"5.0.eac3", pan("5.0", 5) + " -c:a eac3", 2},
        {"5.1.eac3", pan("5.1", 6) + " -c:a eac3", 2},
        {"9 unlabelled.wav", pan("9 channels", 9) + " -c:a pcm_s16le", 1},
        {"32 unlabelled.wav", pan("32 channels", 32) + " -c:a pcm_s16le", 1},
        {"64 unlabelled.wav", pan("64 channels", 64) + " -c:a pcm_s16le", 1},
        {"ambisonics.opus", "-ar 48000 " + pan("4 channels", 4) + " -c:a libopus -mapping_family 2", 1},
        {"reserved mask.wav", "", 1},
    };
    TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / c.name;
        ASSERT_TRUE(c.options.empty() ? maskOfReservedBits(file) : songClip(c.options, file));
        const TDecodedSong d = decodeWhole(file);
        ASSERT_NE(d.channel, 0u) << d.refusal;
        const uint64_t rate = d.bytesPerSecond / (2u * unsigned(c.heardChannels));
        EXPECT_TRUE(rate == 44100 || rate == 48000) << d.bytesPerSecond << " bytes a second";
        EXPECT_NEAR(d.seconds, 5.0, 0.05);
        EXPECT_NEAR(d.knownSeconds, d.seconds, 0.1);
        EXPECT_GT(d.lastPeak, 1000u) << "the music fell silent before its end";
    }
}

// What still cannot be ridden says why, in words the game's log and the launcher pass on.
TEST_F(FoldDown, WhatCannotRideSaysWhy) {
    ASSERT_TRUE(std::filesystem::exists(kSong));
    TempDir dir;
    // ffmpeg writes a 22.2 AIFF whose channel chunk names 18 speakers for 24 channels, and its
    // own reader then refuses it.
    ASSERT_TRUE(songClip(pan("22.2", 24) + " -c:a pcm_s16be", dir / "22.2.aiff"));
    std::ofstream(dir / "notes.mp3") << "hello\n";
    std::ofstream(dir / "empty.flac");
    struct TCase {
        std::string file;
        const char* says;
    };
    const TCase cases[] = {
        {"22.2.aiff", "FFmpeg could not open its aiff container (Invalid data found when processing input)"},
        {"notes.mp3", "no sound format recognised in it"},
        {"empty.flac", "the file is empty"},
        {"missing.ogg", "No such file or directory"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        const TDecodedSong d = decodeWhole(dir / c.file);
        EXPECT_EQ(d.channel, 0u);
        EXPECT_EQ(d.refusal, c.says);
        // A module opener asked after it says why it refused, as the game asks it next.
        EXPECT_EQ(audioLoadModule(0, (dir / c.file).c_str(), 0, 0, kAudioDecodeOnly, 0), 0u);
        EXPECT_NE(lastError(), "");
    }
    // An open that succeeds leaves nothing to say.
    ASSERT_TRUE(songClip("-c:a flac", dir / "fine.flac"));
    ASSERT_NE(audioOpenFileStream(0, (dir / "fine.flac").c_str(), 0, 0, kAudioDecodeOnly), 0u);
    EXPECT_EQ(audioLastError(nullptr, 0), 0u);
}

// AC-3 in Matroska that goes from 5.1 to stereo (and, in the second file, from 44.1 to 48 kHz)
// halfway, as broadcasts do between programmes: all ten seconds ride, the stereo half as loud as
// the music is, at the first half's rate and channel count.
TEST_F(FoldDown, ALayoutThatChangesMidwayRidesWhole) {
    ASSERT_TRUE(std::filesystem::exists(kSong));
    TempDir dir;
    ASSERT_TRUE(songClip(pan("5.1", 6) + " -c:a ac3 -f matroska", dir / "surround.mka"));
    ASSERT_TRUE(songClip("-c:a ac3 -f matroska", dir / "stereo.mka", 25.0));
    ASSERT_TRUE(songClip("-ar 48000 -c:a ac3 -f matroska", dir / "stereo48.mka", 25.0));
    for (const char* second : {"stereo.mka", "stereo48.mka"}) {
        SCOPED_TRACE(second);
        const std::filesystem::path list = dir / "list.txt";
        std::ofstream(list) << "file " << quoted(dir / "surround.mka") << "\nfile " << quoted(dir / second) << "\n";
        const std::filesystem::path joined = dir / (std::string("joined-") + second);
        ASSERT_TRUE(runFfmpeg("-f concat -safe 0 -i " + quoted(list) + " -c copy " + quoted(joined)));
        const TDecodedSong d = decodeWhole(joined);
        ASSERT_NE(d.channel, 0u) << d.refusal;
        EXPECT_EQ(d.bytesPerSecond, 44100u * 4u);
        EXPECT_NEAR(d.knownSeconds, 10.0, 0.1);
        EXPECT_NEAR(d.seconds, 10.0, 0.1);
        EXPECT_GT(d.lastPeak, 1000u);
    }
}

}  // namespace
