// Files of more than two channels, in the layouts players meet and a few they should not choke
// on, each opened again and again in one process: the fold-down must give the music back at its
// own strength on both sides every time, leave the LFE out, or refuse the file cleanly. The
// fold-down's matrix was once overrun inside FFmpeg on every such opening; FFmpeg is not built
// with our sanitizers, so it is valgrind, in a build without them, that shows it.
#include <algorithm>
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
    int heardChannels;     // what it decodes to; 0: refused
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
    // no layout has 9 or 32, and a fold-down of unknown speakers would be a guess.
    {"9 without a layout", "9.wav", nullptr, 9, {}, 0},
    {"16 without a layout", "16.wav", nullptr, 16, {}, 2},
    {"32 without a layout", "32.wav", nullptr, 32, {}, 0},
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

using FoldDown = AudioTest;

TEST_F(FoldDown, EachLayoutFoldsAtItsOwnStrengthOrIsRefusedOnEveryOpening) {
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
            if (l.heardChannels == 0) {
                ASSERT_EQ(channel, 0u) << "opened a layout that cannot be folded";
                continue;
            }
            ASSERT_NE(channel, 0u);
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

}  // namespace
