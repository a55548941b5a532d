// The init procedure: engine hook-up, the analysis of the music into snapshots, the seeded
// tunnel, and the band averages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/Game.h"
#include "tests/fakes/EngineRecord.h"
#include "tests/fakes/RideFolder.h"
#include "tests/fakes/ScriptedAudio.h"
#include "tests/game/ScriptedSong.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Each test builds a CGame with the recording engine told to run no ticks, so constructing it runs
// the engine's init and free with nothing between, and the logs and the game's fields can be
// checked as soon as ride returns.
class MusicAnalysis : public ::testing::Test {
protected:
    void SetUp() override {
        // The record and the audio script are reset before the engine and the song are installed,
        // and the loop tests below keep that same order.
        engineRecord().reset();
        audioScript().reset();
        folder.installEngine(RECORDING_ENGINE);
        engineRecord().ticks = 0;  // init and free only
        song.install();
    }

    // Engine and audio calls in one log, in the order they were made.
    void mergeLogs() {
        // Audio lines are appended to the engine's call list as they happen, so one vector shows
        // how the two kinds of call interleave; the loop below sets this again after each
        // audioScript().reset().
        audioScript().onCall = [](const std::string& line) { engineRecord().calls.push_back(line); };
    }

    // The calls made between the engine calling init and calling free.
    static std::vector<std::string> initCalls() {
        const auto& calls = engineRecord().calls;
        auto from = std::find(calls.begin(), calls.end(), "init called");
        auto to = std::find(calls.begin(), calls.end(), "free called");
        // Either mark missing, or free logged before init, gives an empty list, so a ride that
        // never reached init fails the ElementsAre checks instead of reading past the end.
        if (from == calls.end() || to == calls.end() || to < from) return {};
        // Both marks are left out: the range starts just past "init called" and stops before "free
        // called".
        return {from + 1, to};
    }

    // The constructor alone produces everything checked afterwards; the path only reaches the
    // audio calls, since the song's answers come from the installed ScriptedSong.
    std::unique_ptr<CGame> ride(const char* path = "song.mp3") { return std::make_unique<CGame>(0, false, path); }

    RideFolder folder;
    ScriptedSong song;
};

// The calls init makes before any audio call, in the order made: three subsystems, six loads from
// data.zip, then the window handle.
const std::vector<std::string> kHookUp = {
    "getSubsystem 1", "input configure 26",
    "getSubsystem 0", "render setClearColour (0,0,0,1)", "render getRender3D", "render getRender2D",
    "getSubsystem 3",
    "load data.zip|Tahoma.dft 0", "load data.zip|glider.dmd 0", "load data.zip|surface.bmp 0",
    "load data.zip|star.png 0", "load data.zip|bang.wav 0", "load data.zip|ding.wav 0",
    "getWindowHandle",
};

// The left vector is taken by value, so kHookUp + device + failure + rest builds a new list and
// leaves kHookUp as it is.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(MusicAnalysis, GoodFileRunsEveryStepInOrderAlsoWhenTheDeviceFails) {
    // Chunk 100, each reading and fetch moves 50 on: the position reaches exactly 100 in the
    // second pass (a snapshot: at least one chunk is enough), 200 in the third (another).
    song.decodeLength = 200;
    song.bytesPerLevel = 50;
    song.bytesPerFft = 50;
    const std::vector<std::string> device = {"audioInitDevice -1 44100 0 window null"};
    // The same in both loop cases: a failed device only adds its log line and init goes on to
    // open, measure and play the song.
    const std::vector<std::string> rest = {
        "audioOpenFileStream 0 song.mp3 0 0 0",
        "audioOpenFileStream 0 song.mp3 0 0 2097152",
        "audioSecondsToBytes 2 0.033000", "audioSecondsToBytes 2 10800.000000",
        "audioIsActive 2", "audioLevel 2", "audioPositionBytes 2 0",
        "audioIsActive 2", "audioLevel 2", "audioPositionBytes 2 0", "audioFetchFft 2 2147483651",
        "audioIsActive 2", "audioLevel 2", "audioPositionBytes 2 0", "audioFetchFft 2 2147483651",
        "audioIsActive 2", "audioPositionBytes 2 0",
        "audioFreeStream 2",
        // The ticks' own reader of the music, for the live spectrum at each tick's place.
        "audioOpenFileStream 0 song.mp3 0 0 2097152",
        "audioPlay 1 0",
    };
    // Each case starts from a fresh record, audio script and song, because the previous case's
    // log, decode position and fetch count would otherwise carry over.
    for (bool deviceOpens : {true, false}) {
        SCOPED_TRACE(deviceOpens ? "device opens" : "device fails");
        engineRecord().reset();
        engineRecord().ticks = 0;
        audioScript().reset();
        song = ScriptedSong{};
        song.decodeLength = 200;
        song.bytesPerLevel = 50;
        song.bytesPerFft = 50;
        song.install();
        // 1 makes the device open and 0 makes it fail; only the second adds the "Can't init BASS!"
        // line.
        audioScript().initDeviceResult = deviceOpens ? 1 : 0;
        mergeLogs();

        auto game = ride();
        const std::vector<std::string> failure =
            deviceOpens ? std::vector<std::string>{} : std::vector<std::string>{"log 3 Game 254 Can't init BASS!"};
        EXPECT_THAT(initCalls(), ElementsAreArray(kHookUp + device + failure + rest));
        // The two conversions the analysis asks for, in seconds: the chunk length and the cap.
        EXPECT_THAT(song.secondsAsked, ElementsAre(0.033, 10800.0));
        EXPECT_EQ(game->chunkBytes, 100u);
        EXPECT_EQ(game->musicChannel, ScriptedSong::kPlayStream);
        ASSERT_EQ(game->trekData.size(), 2u);
        EXPECT_EQ(game->trekData[0].level, 1001u);
        EXPECT_EQ(game->trekData[1].level, 1002u);
        // Every handle from the hook-up is set whether the device opened or not.
        EXPECT_NE(game->input, nullptr);
        EXPECT_NE(game->render, nullptr);
        EXPECT_NE(game->render3D, nullptr);
        EXPECT_NE(game->render2D, nullptr);
        EXPECT_NE(game->font, nullptr);
        EXPECT_NE(game->meshGlider, nullptr);
        EXPECT_NE(game->texSurface, nullptr);
        EXPECT_NE(game->texStar, nullptr);
        // Distinct textures and sounds catch one loaded handle being stored in both fields.
        EXPECT_NE(game->texSurface, game->texStar);
        EXPECT_NE(game->sndBang, nullptr);
        EXPECT_NE(game->sndDing, nullptr);
        EXPECT_NE(game->sndBang, game->sndDing);
    }
}

TEST_F(MusicAnalysis, ModuleOnlyFilePlaysWithRampAndDecodesAsModule) {
    song.opens = ScriptedSong::Opens::AsModule;
    song.decodeLength = 1000;
    // With queries not recorded, the log keeps only opens, module loads, conversions, frees, play
    // and shutdown, which shows each open tried as a stream and then as a module.
    audioScript().recordQueries = false;
    auto game = ride("tune.xm");
    EXPECT_THAT(audioScript().calls,
                ElementsAre("audioSetVolume 100", "audioInitDevice -1 44100 0 window null",
                            "audioOpenFileStream 0 tune.xm 0 0 0",
                            "audioLoadModule 0 tune.xm 0 0 512 0", "audioOpenFileStream 0 tune.xm 0 0 2097152",
                            "audioLoadModule 0 tune.xm 0 0 2097152 0", "audioSecondsToBytes 4 0.033000",
                            "audioSecondsToBytes 4 10800.000000", "audioFreeStream 4",
                            "audioOpenFileStream 0 tune.xm 0 0 2097152", "audioLoadModule 0 tune.xm 0 0 2097152 0",
                            "audioPlay 3 0", "audioShutdown"));
    EXPECT_EQ(game->musicChannel, ScriptedSong::kPlayModule);
    EXPECT_FALSE(game->trekData.empty());
    // A file that opens as a module logs nothing: only a file that opens neither way counts as a
    // failure.
    EXPECT_THAT(engineRecord().starting("log"), IsEmpty());
}

TEST_F(MusicAnalysis, FileThatOpensNeitherWayLogsBothWithTheLibrarysReasonAndStillSeedsTheTunnel) {
    song.opens = ScriptedSong::Opens::Never;
    audioScript().lastError = "no sound format recognised in it";
    auto game = ride("notes.txt");
    EXPECT_THAT(engineRecord().starting("log"),
                ElementsAre("log 3 Game 258 Can't play music file: no sound format recognised in it.",
                            "log 3 Game 264 Can't decode music file: no sound format recognised in it."));
    // The library's reason is kept without the period the log lines add.
    EXPECT_EQ(game->musicFailure, "no sound format recognised in it");
    EXPECT_THAT(audioScript().calls,
                ElementsAre("audioSetVolume 100", "audioInitDevice -1 44100 0 window null",
                            "audioOpenFileStream 0 notes.txt 0 0 0",
                            "audioLoadModule 0 notes.txt 0 0 512 0", "audioOpenFileStream 0 notes.txt 0 0 2097152",
                            "audioLoadModule 0 notes.txt 0 0 2097152 0", "audioSecondsToBytes 0 0.033000",
                            "audioSecondsToBytes 0 10800.000000",
                            "audioIsActive 0", "audioFreeStream 0", "audioPlay 0 0", "audioShutdown"));
    // Both opens failed, so the channel stays 0; the calls above still query, free and play handle
    // 0, and the six data loads and the tunnel are unaffected.
    EXPECT_EQ(game->musicChannel, 0u);
    EXPECT_TRUE(game->trekData.empty());
    EXPECT_EQ(engineRecord().starting("load ").size(), 6u);
    EXPECT_EQ(game->trekRings.size(), 32u);

    // A library that gives no reason leaves the lines as they always were.
    game.reset();
    engineRecord().reset();
    engineRecord().ticks = 0;
    audioScript().lastError.clear();
    game = ride("notes.txt");
    EXPECT_THAT(engineRecord().starting("log"),
                ElementsAre("log 3 Game 258 Can't play music file.", "log 3 Game 264 Can't decode music file."));
    EXPECT_EQ(game->musicFailure, "");
}

TEST_F(MusicAnalysis, SnapshotKeepsTheLevelOfItsOwnPassAndTheFftTakenAfterIt) {
    // Chunk 100, 40 bytes per reading and per fetch: snapshots come in passes 2, 4 and 6, each
    // measured from the position read before the previous fetch (120, 240, 360).
    song.decodeLength = 400;
    auto game = ride();
    ASSERT_EQ(game->trekData.size(), 3u);
    const uint32_t levels[] = {1002, 1004, 1006};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(game->trekData[k].level, levels[k]);
        const float bin = 0.01f * static_cast<float>(k + 1);  // fetch k fills every bin with this
        float sum = 0.0f;
        // Summed twenty times in single precision and then multiplied by 0.05f, the way
        // averageBands does it, so the values match exactly rather than only near.
        for (int i = 0; i < 20; ++i) sum += bin;
        for (float v : game->trekData[k].bandValues) EXPECT_EQ(v, sum * 0.05f);
    }
    EXPECT_THAT(game->trekDataPositions, ElementsAre(120u, 240u, 360u));
    // One fetch for each snapshot: no spectrum is fetched in a pass that keeps none.
    EXPECT_EQ(song.fftFetches, 3u);
}

TEST_F(MusicAnalysis, SongShorterThanOneChunkGivesNoSnapshot) {
    // With no full chunk reached there is no snapshot and no fetch, yet init still seeds the 32
    // rings.
    song.decodeLength = 99;  // the position stops at 99, one byte short of the chunk
    auto game = ride();
    EXPECT_TRUE(game->trekData.empty());
    EXPECT_EQ(song.fftFetches, 0u);
    EXPECT_EQ(game->trekRings.size(), 32u);
}

TEST_F(MusicAnalysis, TheRideKeepsTheSongsFingerprintAndTheSecondsItRead) {
    // 1000 bytes a second (the cap of 10800 s is 10.8 million bytes); the last position the
    // analysis reads is 360 of 400.
    song.decodeLength = 400;
    song.capBytes = 10'800'000;
    struct Case {
        const char* name;
        std::string fingerprint;
    };
    for (const Case& c : {Case{"fingerprinted", "AQAAE0mUaEkSRZEGAAAA"}, Case{"too short to fingerprint", ""}}) {
        SCOPED_TRACE(c.name);
        // The same song serves both cases, so its decode position goes back to 0 or the second
        // ride would start at the end.
        song.decodePosition = 0;
        // Any handle other than the decode channel answers "wrong handle", which would show in the
        // kept fingerprint if the play stream were asked instead.
        audioScript().fingerprint = [&](AudioHandle h) { return song.isDecode(h) ? c.fingerprint : "wrong handle"; };
        auto game = ride();
        EXPECT_EQ(game->musicIdentity.fingerprint, c.fingerprint);
        EXPECT_DOUBLE_EQ(game->musicIdentity.seconds, 0.36);
        EXPECT_EQ(game->trekData.size(), 3u) << "the ride goes on either way";
    }
}

TEST_F(MusicAnalysis, TunnelStartsAsAStraightStretchOf32Rings) {
    auto game = ride();
    ASSERT_EQ(game->trekRings.size(), 32u);
    // Both coordinates are worked out in double and rounded to float, so EXPECT_EQ can hold every
    // ring to exactly these values.
    const float x = static_cast<float>(std::cos(2.5833332538604736));
    const float y = static_cast<float>(std::sin(2.5833332538604736));
    EXPECT_NEAR(x, -0.84817839f, 1e-7f);
    EXPECT_NEAR(y, 0.52971065f, 1e-7f);
    for (size_t i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        const TTrekRing& ring = game->trekRings[i];
        EXPECT_EQ(ring.z, -static_cast<float>(i));
        // Every fourth ring, from ring 0, is fine and the rest are coarse: 28 is fine and 31 is
        // coarse.
        EXPECT_EQ(ring.coarse, i % 4 != 0);
        EXPECT_EQ(ring.dataRef, -1);
        EXPECT_FALSE(ring.hasStar);
        EXPECT_EQ(ring.phase, 0.0f);
        EXPECT_EQ(ring.x, x);
        EXPECT_EQ(ring.y, y);
    }
    EXPECT_FALSE(game->trekRings[28].coarse);
    EXPECT_TRUE(game->trekRings[31].coarse);
    // Init leaves the rest of the ride as the constructor made it.
    EXPECT_EQ(game->ringSerial, 31u);
    EXPECT_EQ(game->dataIndex, 0u);
    // Init sets up no band buffer: bands is still null after it.
    EXPECT_EQ(game->bands, nullptr);
}

TEST(AverageBands, FlatSpectrumGivesOnes) {
    std::vector<float> spectrum(1024, 1.0f);
    // 50 bands of 20 bins each take bins 0 to 999; twenty ones summed and times 0.05f round to
    // exactly 1.
    const auto bands = CGame::averageBands(spectrum.data());
    for (int i = 0; i < 50; ++i) EXPECT_EQ(bands[i], 1.0f) << i;
}

// 50 bands of 20 end at bin 999, so bins 1000 to 1023 are never summed, whatever they hold.
TEST(AverageBands, TopBinsNeverCount) {
    std::vector<float> spectrum(1024, 0.0f);
    for (int i = 1000; i < 1024; ++i) spectrum[i] = 5.0f;
    const auto bands = CGame::averageBands(spectrum.data());
    for (int i = 0; i < 50; ++i) EXPECT_EQ(bands[i], 0.0f) << i;
}

TEST(AverageBands, RampMatchesADoubleReferenceWithinFloatRounding) {
    std::vector<float> spectrum(1024);
    for (int i = 0; i < 1024; ++i) spectrum[i] = 0.001f * static_cast<float>(i) + 0.0001f;
    const auto bands = CGame::averageBands(spectrum.data());
    for (int band = 0; band < 50; ++band) {
        double sum = 0.0;
        for (int bin = band * 20; bin < band * 20 + 20; ++bin) sum += spectrum[bin];
        // EXPECT_FLOAT_EQ allows a few units in the last place, the room a float sum leaves
        // against the double reference.
        EXPECT_FLOAT_EQ(bands[band], static_cast<float>(sum / 20.0)) << band;
    }
}

TEST(AverageBands, MultipliesByTheSinglePrecisionPointZeroFive) {
    // Thirteen ones: 13 * 0.05f rounds to 0x1.4ccccep-1, where 13 * 0.05 in double, rounded
    // afterwards, and 13 / 20 both give 0x1.4cccccp-1.
    std::vector<float> spectrum(1024, 0.0f);
    // Bins 60 to 72 all lie in band 3 (bins 60 to 79), so that band sums to 13.
    std::fill_n(spectrum.begin() + 60, 13, 1.0f);
    const auto bands = CGame::averageBands(spectrum.data());
    EXPECT_EQ(bands[3], 0x1.4ccccep-1f);
    EXPECT_NE(bands[3], 13.0f / 20.0f);
}

TEST(AverageBands, AccumulatesInSinglePrecisionInBinOrder) {
    // 18 ones, then 1e8 and -1e8: in ascending single precision 18 + 1e8 rounds to 100000016,
    // leaving 16 (band 0.8); a double sum or another order would leave 18 or 0.
    std::vector<float> spectrum(1024, 0.0f);
    // Band 1 covers bins 20 to 39: the eighteen ones come first, then the two large values, in
    // that order.
    for (int i = 0; i < 18; ++i) spectrum[20 + i] = 1.0f;
    spectrum[38] = 1e8f;
    spectrum[39] = -1e8f;
    const auto bands = CGame::averageBands(spectrum.data());
    EXPECT_EQ(bands[1], 0.8f);
    // Bands 0 and 2 hold only zeros, so the big values cannot have leaked past band 1.
    EXPECT_EQ(bands[0], 0.0f);
    EXPECT_EQ(bands[2], 0.0f);
}

}  // namespace
