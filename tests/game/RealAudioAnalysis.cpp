// The init procedure on real music through the real audio library: files made on the spot,
// decoded for real, with the recording engine standing in for the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "game/Game.h"
#include "game/MusicAnalysis.h"
#include "game/RingGeometry.h"
#include "tests/audio/AudioFixtures.h"
#include "tests/audio/LongModule.h"
#include "tests/fakes/EngineRecord.h"
#include "tests/fakes/RideFolder.h"

namespace {

constexpr int kRate = 44100;
constexpr double kTone = 1378.125;  // centred on FFT bin 64, which falls in band 3

// Snapshots the analysis takes from a song of this many frames. Each level reading consumes
// 882 frames (20 ms), each FFT fetch 2048, and a snapshot needs the position to have moved on by
// chunkBytes (1455 frames at 44.1 kHz): the first comes after two readings, at frame 1764, the
// next every 882 + 2048 frames, and the reading that drains the tail still makes one.
int expectedSnapshots(int64_t frames) {
    int count = 0;
    int64_t position = 0, last = 0;
    while (position < frames) {
        position = std::min<int64_t>(position + 882, frames);
        if (position - last < 1455) continue;
        ++count;
        last = position;
        position = std::min<int64_t>(position + 2048, frames);
    }
    return count;
}

// Five seconds of a tone, then five of white noise.
TSignal toneThenNoise() {
    auto noise = std::make_shared<std::mt19937>(7);
    return [noise](int64_t n, int) {
        if (n < 5 * kRate) return 0.5 * std::sin(2.0 * M_PI * kTone * static_cast<double>(n) / kRate);
        return std::uniform_real_distribution<double>(-0.5, 0.5)(*noise);
    };
}

class RealAudioAnalysis : public ::testing::Test {
protected:
    void SetUp() override {
        engineRecord().reset();
        engineRecord().ticks = 0;  // init and free only: the analysis is what we look at
        folder.installEngine(RECORDING_ENGINE);
    }
    std::unique_ptr<CGame> ride(const std::filesystem::path& song) {
        return std::make_unique<CGame>(0, false, song.string().c_str());
    }
    RideFolder folder;
    TempDir songs;
};

TEST_F(RealAudioAnalysis, ExpectedCountFollowsTheConsumption) {
    EXPECT_EQ(expectedSnapshots(441000), 151);  // ten seconds: about 10 / 0.066
    EXPECT_EQ(expectedSnapshots(1454), 0);      // shorter than one chunk: never far enough along
    EXPECT_EQ(expectedSnapshots(1455), 1);
}

TEST_F(RealAudioAnalysis, TenSecondsOfMusicGiveASnapshotEvery66ms) {
    struct Case {
        EToneFormat format;
        int slack;  // lossy encoders may pad or trim a frame's worth at the ends
    };
    for (Case c : {Case{EToneFormat::wav, 0}, Case{EToneFormat::mp3, 1}, Case{EToneFormat::vorbis, 1}}) {
        SCOPED_TRACE(formatName(c.format));
        if (!canWrite(c.format)) GTEST_SKIP() << "this libsndfile cannot write " << formatName(c.format);
        const auto path = songs / (std::string("song.") + formatName(c.format));
        ASSERT_TRUE(writeTone(path, c.format, kRate, 2, 10 * kRate, toneThenNoise()));

        auto game = ride(path);
        EXPECT_NE(game->musicChannel, 0u);
        const int count = static_cast<int>(game->trekData.size());
        RecordProperty(std::string("snapshots_") + formatName(c.format), count);
        EXPECT_NEAR(count, expectedSnapshots(10 * kRate), c.slack);
        ASSERT_GT(count, 140);
        // The process counts snapshot k due once the music has played as far as it was taken
        // after the first: one playing step (2930 frames) each, all but the tail's last.
        ASSERT_EQ(game->trekDataPositions.size(), game->trekData.size());
        for (int k = 1; k + 1 < count; ++k)
            EXPECT_EQ(game->trekDataPositions[k] - game->trekDataPositions[0], uint64_t{2930} * 4 * k) << k;

        // The tone half lights band 3 and leaves the top bands dark; the noise half lights them all.
        const TTrekData& tone = game->trekData[count / 4];
        EXPECT_GT(tone.bandValues[3], 0.01f);
        EXPECT_LT(tone.bandValues[45], tone.bandValues[3] / 100.0f);
        EXPECT_NE(tone.level, 0u);
        const TTrekData& noise = game->trekData[3 * count / 4];
        for (int band = 0; band < kBandCount; ++band) EXPECT_GT(noise.bandValues[band], 0.0f) << "band " << band;

        // The ride learned the song's identity: its fingerprint, and its length to within a snapshot.
        EXPECT_TRUE(game->musicIdentity.known());
        EXPECT_NEAR(game->musicIdentity.seconds, 10.0, 0.07);
    }
}

// The analysis takes a snapshot every 66.4 ms of music whatever the file's rate, so a song's
// rings come as fast and its bands mean the same frequencies at every rate.
TEST_F(RealAudioAnalysis, SnapshotsAre66msApartAtEveryRate) {
    for (int rate : {22050, 44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        const auto path = songs / "song.wav";
        ASSERT_TRUE(writeTone(path, EToneFormat::wav, rate, 2, 3 * rate, sine(kTone, rate, 0.5)));
        AudioHandle channel = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
        ASSERT_NE(channel, 0u);
        std::vector<TTrekData> snapshots;
        std::vector<uint64_t> positions;
        // The ride's chunk: a snapshot once the position is 33 ms past the previous one.
        analyseMusic(snapshots, channel, audioSecondsToBytes(channel, 0.033), &positions);
        audioFreeStream(channel);

        ASSERT_GT(positions.size(), 40u);
        const double bytesPerSecond = 4.0 * rate;
        // All but the last, which the tail may cut short.
        for (size_t k = 1; k + 1 < positions.size(); ++k)
            EXPECT_NEAR(double(positions[k] - positions[k - 1]) / bytesPerSecond, 2930.0 / 44100, 0.01 * 2930.0 / 44100) << k;
        // The tone is in bin 64, band 3, at every rate.
        const TTrekData& middle = snapshots[snapshots.size() / 2];
        EXPECT_EQ(std::max_element(middle.bandValues, middle.bandValues + kBandCount) - middle.bandValues, 3);
    }
}

// Walls follow the music, not how loud it was mastered: the same song 9.5 dB quieter takes a
// gain 9.5 dB higher and shows the same blocks.
TEST_F(RealAudioAnalysis, AQuietAndALoudCopyOfASongGiveTheSameWalls) {
    // A swelling chord over hiss: band values that rise past the block threshold and fall back.
    auto song = [](double amplitude) {
        auto hiss = std::make_shared<std::mt19937>(11);
        return TSignal([=](int64_t n, int) {
            const double t = static_cast<double>(n) / kRate;
            const double swell = 0.5 + 0.5 * std::sin(2.0 * M_PI * 0.37 * t);
            double chord = 0.0;
            for (double hertz : {1378.125, 2756.25, 5512.5, 9000.0}) chord += std::sin(2.0 * M_PI * hertz * t);
            return amplitude * (0.12 * swell * chord + std::uniform_real_distribution<double>(-0.05, 0.05)(*hiss));
        });
    };
    struct TCopy {
        std::vector<uint64_t> walls;  // a bit for each segment of a fine ring where a block would stand
        float gain = 0.0f;
    };
    auto analyse = [&](const char* name, double amplitude) {
        const auto path = songs / name;
        EXPECT_TRUE(writeTone(path, EToneFormat::wav, kRate, 2, 12 * kRate, song(amplitude)));
        AudioHandle channel = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
        EXPECT_NE(channel, 0u);
        std::vector<TTrekData> snapshots;
        TCopy copy;
        copy.gain = analyseMusic(snapshots, channel, audioSecondsToBytes(channel, 0.033)).gain;
        audioFreeStream(channel);
        for (const TTrekData& snapshot : snapshots) {
            TRingSegment segments[kRingSegmentsMax];
            const int count = computeRingSegments(segments, snapshot.bandValues, 0.0f, false, false);
            uint64_t mask = 0;
            for (int j = 0; j < count; ++j)
                if (segments[j].showBlock) mask |= uint64_t{1} << j;
            copy.walls.push_back(mask);
        }
        return copy;
    };
    const TCopy loud = analyse("loud.wav", 1.0);
    const TCopy quiet = analyse("quiet.wav", std::pow(10.0, -9.5 / 20.0));
    EXPECT_NEAR(20.0 * std::log10(quiet.gain / loud.gain), 9.5, 0.05);
    ASSERT_EQ(loud.walls.size(), quiet.walls.size());
    size_t same = 0, withBlocks = 0, withoutBlocks = 0;
    for (size_t k = 0; k < loud.walls.size(); ++k) {
        same += loud.walls[k] == quiet.walls[k] ? 1 : 0;
        (loud.walls[k] != 0 ? withBlocks : withoutBlocks) += 1;
    }
    // The song has both: snapshots with blocks and snapshots without.
    EXPECT_GT(withBlocks, loud.walls.size() / 5);
    EXPECT_GT(withoutBlocks, loud.walls.size() / 5);
    EXPECT_GE(double(same), 0.99 * double(loud.walls.size()));
}

// A module that plays for 88 hours is analysed up to the cap and no further (a short cap here;
// the ride's is three hours, bench_long_analysis measures it).
TEST_F(RealAudioAnalysis, TheCapStopsAVeryLongModule) {
    const auto path = songs / "long.mod";
    writeBytes(path, longModule());
    AudioHandle channel = openMusic(path.string(), kAudioDecodeOnly, kAudioDecodeOnly);
    ASSERT_NE(channel, 0u);
    const double bytesPerSecond = double(audioSecondsToBytes(channel, 1.0));
    EXPECT_GT(double(audioLengthBytes(channel)) / bytesPerSecond, 80 * 3600.0);
    std::vector<TTrekData> snapshots;
    const TAnalysisOutcome outcome = analyseMusic(snapshots, channel, audioSecondsToBytes(channel, 0.033), nullptr, 20.0);
    EXPECT_NE(audioIsActive(channel), 0u) << "the module has more to play";
    audioFreeStream(channel);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_NEAR(double(outcome.endBytes) / bytesPerSecond, 20.0, 0.1);
    EXPECT_NEAR(double(snapshots.size()), 20.0 / (2930.0 / 44100), 2.0);
}

TEST_F(RealAudioAnalysis, AModuleIsPlayedAndAnalysedAsAModule) {
    const auto path = songs / "tiny.mod";
    writeBytes(path, tinyModule());
    auto game = ride(path);
    EXPECT_NE(game->musicChannel, 0u);
    // About a second of music: some fifteen snapshots, with the square wave in them.
    EXPECT_GE(game->trekData.size(), 10u);
    float loudest = 0.0f;
    for (const TTrekData& snapshot : game->trekData)
        for (float value : snapshot.bandValues) loudest = std::max(loudest, value);
    EXPECT_GT(loudest, 0.001f);
    EXPECT_EQ(engineRecord().starting("log ").size(), 0u);
}

TEST_F(RealAudioAnalysis, AFileThatIsNoMusicLogsBothMessagesWithWhyAndLeavesNoSnapshots) {
    const auto path = songs / "notes.mp3";
    writeBytes(path, {'h', 'e', 'l', 'l', 'o', '\n'});
    auto game = ride(path);
    EXPECT_EQ(game->musicChannel, 0u);
    EXPECT_TRUE(game->trekData.empty());
    EXPECT_EQ(game->trekRings.size(), 32u);
    auto logs = engineRecord().starting("log ");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0], "log 3 Game 258 Can't play music file: no sound format recognised in it.");
    EXPECT_EQ(logs[1], "log 3 Game 264 Can't decode music file: no sound format recognised in it.");
    EXPECT_EQ(game->musicFailure, "no sound format recognised in it");
}

}  // namespace
