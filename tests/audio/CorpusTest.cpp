// Music that other people wrote, from Debian's game data packages. Tracker modules (njam-data,
// tecnoballz-data): each opens only as a module, never as a stream (their samples are full of
// MPEG frame syncs), and decodes for as long as the module says it lasts, before and after.
// Streams (btanks-data's Ogg Vorbis tunes at 22.05 kHz, frozen-bubble-data's Ogg music at
// 44.1 kHz, chromium-bsu-data's mono 22.05 kHz WAV music): each opens as a stream, never as a
// module, and its snapshots come 66.4 ms apart whatever its rate.
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <filesystem>

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "RealFileCorpus.h"

namespace {

// The module's own idea of its length, from libopenmpt directly.
double moduleSeconds(const std::string& path) {
    auto bytes = readBytes(path);
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (module == nullptr) return 0;
    double seconds = openmpt_module_get_duration_seconds(module);
    openmpt_module_destroy(module);
    return seconds;
}

class Corpus : public AudioTest, public ::testing::WithParamInterface<std::string> {};
class StreamCorpus : public AudioTest, public ::testing::WithParamInterface<std::string> {};

TEST(CorpusFiles, AreInstalled) {
    // scripts/install-deps.sh installs the packages: 3 modules in one, 15 in the other; 8, 3
    // and 2 streams.
    EXPECT_GE(corpusModules().size(), 18u);
    EXPECT_GE(corpusStreams().size(), 13u);
}

TEST_P(Corpus, OpensOnlyAsAModuleAndDecodesItsWholeLength) {
    const std::string& path = GetParam();
    EXPECT_EQ(audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly), 0u) << "opened as a stream";
    AudioHandle channel = audioLoadModule(0, path.c_str(), 0, 0, kAudioDecodeOnly, 0);
    ASSERT_NE(channel, 0u);
    const double knownBytes = double(audioLengthBytes(channel));

    const size_t snapshots = forEachSnapshot(channel, [](const TSpectrum&) {});
    const double decodedBytes = double(audioPositionBytes(channel, kAudioPositionBytes));
    EXPECT_NEAR(knownBytes, decodedBytes, 0.02 * decodedBytes) << "the length known before decoding";
    // One snapshot per stride: a 20 ms level reading and a 2048-frame spectrum at 44.1 kHz.
    const double spacing = (882.0 + 2048.0) / 44100.0;
    const double seconds = moduleSeconds(path);
    ASSERT_GT(seconds, 10.0);
    EXPECT_NEAR(double(snapshots), seconds / spacing, 0.02 * seconds / spacing) << seconds << " s";
    audioFreeStream(channel);
}

TEST_P(StreamCorpus, OpensAsAStreamAndTakesItsSnapshots66msApart) {
    const std::string& path = GetParam();
    EXPECT_EQ(audioLoadModule(0, path.c_str(), 0, 0, kAudioDecodeOnly, 0), 0u) << "opened as a module";
    AudioHandle channel = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
    ASSERT_NE(channel, 0u);
    const double bytesPerSecond = double(audioSecondsToBytes(channel, 1.0));
    const double knownBytes = double(audioLengthBytes(channel));
    const size_t snapshots = forEachSnapshot(channel, [](const TSpectrum&) {});
    const double decodedBytes = double(audioPositionBytes(channel, kAudioPositionBytes));
    EXPECT_NEAR(knownBytes, decodedBytes, 0.02 * decodedBytes) << "the length known before decoding";
    const double seconds = decodedBytes / bytesPerSecond;
    ASSERT_GT(seconds, 3.0);
    const double spacing = 2930.0 / 44100.0;
    EXPECT_NEAR(double(snapshots), seconds / spacing, 2.0 + 0.01 * seconds / spacing) << seconds << " s";
    EXPECT_FALSE(std::isnan(audioLoudness(channel))) << "every corpus song has a loudness";
    audioFreeStream(channel);
}

// The ride takes its stars and walls from the level words: one song must give one ride.
TEST(CorpusFiles, DecodeTheSameEachTime) {
    auto levels = [](const std::string& path) {
        std::vector<uint32_t> words;
        AudioHandle channel = audioLoadModule(0, path.c_str(), 0, 0, kAudioDecodeOnly, 0);
        while (audioIsActive(channel) && words.size() < 3000) words.push_back(audioLevel(channel));
        audioFreeStream(channel);
        return words;
    };
    const auto modules = corpusModules();
    ASSERT_FALSE(modules.empty());
    const auto first = levels(modules.front());
    EXPECT_EQ(first.size(), 3000u);
    EXPECT_EQ(first, levels(modules.front()));
}

INSTANTIATE_TEST_SUITE_P(DebianGameData, Corpus, ::testing::ValuesIn(corpusModules()), [](const auto& info) {
    std::string name = std::filesystem::path(info.param).filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

INSTANTIATE_TEST_SUITE_P(DebianGameData, StreamCorpus, ::testing::ValuesIn(corpusStreams()), [](const auto& info) {
    std::string name = std::filesystem::path(info.param).filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace
