// libopenmpt seeds a random generator for every module it loads; where a module asks for chance
// the same song decoded differently each time, and the ride with it. The module's bytes are
// rewritten before loading so that one song decodes to one set of samples.
#include <libopenmpt/libopenmpt.h>

#include <filesystem>

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "audio/ModuleVariation.h"

namespace {

// What the ride reads from a decode: every level word and every spectrum, in order.
struct TDecode {
    std::vector<uint32_t> levels;
    std::vector<float> bins;
    bool operator==(const TDecode&) const = default;
};

TDecode decodeFromMemory(const std::vector<unsigned char>& bytes) {
    TDecode decode;
    AudioHandle channel = audioLoadModule(1, reinterpret_cast<const char*>(bytes.data()), 0,
                                          static_cast<uint32_t>(bytes.size()), kAudioDecodeOnly, 0);
    EXPECT_NE(channel, 0u);
    const uint64_t chunk = audioSecondsToBytes(channel, 0.033);
    uint64_t last = 0;
    TSpectrum spectrum{};
    while (audioIsActive(channel)) {
        decode.levels.push_back(audioLevel(channel));
        const uint64_t position = audioPositionBytes(channel, kAudioPositionBytes);
        if (position - last < chunk) continue;
        last = position;
        if (audioFetchFft(channel, spectrum.data(), kAudioFft2048) < 0) break;
        decode.bins.insert(decode.bins.end(), spectrum.begin(), spectrum.end());
    }
    audioFreeStream(channel);
    return decode;
}

bool loadsInLibopenmpt(const std::vector<unsigned char>& bytes) {
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (module == nullptr) return false;
    openmpt_module_destroy(module);
    return true;
}

struct TChanceCase {
    const char* name;
    TItRandomness randomness;
};

const TChanceCase kChanceCases[] = {
    {"VolumeVariation", {.volumeVariation = true}},
    {"PanningVariation", {.panningVariation = true}},
    {"RandomAutoVibrato", {.autoVibrato = true}},
    {"RandomVibratoWaveform", {.vibratoWaveform = true}},
    {"RandomTremoloWaveform", {.tremoloWaveform = true}},
    {"RandomPanbrelloWaveform", {.panbrelloWaveform = true}},
    {"CutoffVariation", {.cutoffVariation = true, .filterSettings = true}},
    {"ResonanceVariation", {.resonanceVariation = true, .filterSettings = true}},
    {"Everything", {true, true, true, true, true, true, true, true, true}},
};

void PrintTo(const TChanceCase& chance, std::ostream* out) { *out << chance.name; }

class ModuleChance : public AudioTest, public ::testing::WithParamInterface<TChanceCase> {};

// Each piece of chance on its own: without the rewrite every one of these decodes differently
// on the second run.
TEST_P(ModuleChance, DecodesTheSameTwice) {
    const auto module = itModule(GetParam().randomness);
    const TDecode first = decodeFromMemory(module);
    ASSERT_GT(first.levels.size(), 55u);  // 3.8 s, one level reading per 66 ms snapshot
    EXPECT_TRUE(first == decodeFromMemory(module));
}

// The rewrite turns each piece of chance into exactly what the module without it holds: zero
// variation, sine waveforms; no other byte moves.
TEST_P(ModuleChance, BecomesTheModuleWithoutIt) {
    const TItRandomness randomness = GetParam().randomness;
    auto module = itModule(randomness);
    const size_t pieces = randomness.volumeVariation + randomness.panningVariation + randomness.autoVibrato +
                          randomness.vibratoWaveform + randomness.tremoloWaveform + randomness.panbrelloWaveform +
                          randomness.cutoffVariation + randomness.resonanceVariation;
    EXPECT_EQ(removeRandomVariation(module), pieces);
    EXPECT_TRUE(module == itModule({.filterSettings = randomness.filterSettings}));
}

INSTANTIATE_TEST_SUITE_P(It, ModuleChance, ::testing::ValuesIn(kChanceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleWithoutChance, IsLeftByteForByte) {
    for (bool filterSettings : {false, true}) {
        auto module = itModule({.filterSettings = filterSettings});
        EXPECT_EQ(removeRandomVariation(module), 0u);
        EXPECT_TRUE(module == itModule({.filterSettings = filterSettings}));
    }
    // ProTracker's random waveforms come from a fixed table in libopenmpt: nothing to rewrite.
    auto mod = modWithRandomWaveforms();
    EXPECT_EQ(removeRandomVariation(mod), 0u);
    EXPECT_TRUE(mod == modWithRandomWaveforms());
}

TEST_F(AudioTest, ModRandomWaveformsDecodeTheSameTwice) {
    const auto mod = modWithRandomWaveforms();
    const TDecode first = decodeFromMemory(mod);
    ASSERT_GT(first.levels.size(), 14u);  // 1.02 s
    EXPECT_TRUE(first == decodeFromMemory(mod));
}

// The corpus modules ask for no chance that needs rewriting: their bytes stay as they are.
TEST(ModuleWithoutChance, CorpusModulesAreLeftAlone) {
    size_t checked = 0;
    for (const char* folder : {"/usr/share/games/njam/data", "/usr/share/games/tecnoballz/musics"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            auto bytes = readBytes(entry.path());
            if (!loadsInLibopenmpt(bytes)) continue;
            const auto original = bytes;
            EXPECT_EQ(removeRandomVariation(bytes), 0u) << entry.path();
            EXPECT_TRUE(bytes == original) << entry.path();
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

// Cut short or with tables pointing anywhere, a module loads (or is refused) exactly as it did
// before the rewrite (the sanitizer build checks that nothing outside the bytes is read).
TEST_F(AudioTest, DamagedModulesLoadAsTheyDidBefore) {
    const auto whole = itModule({true, true, true, true, true, true, true, true, true});
    std::vector<std::vector<unsigned char>> damaged;
    for (size_t length = 0; length < whole.size(); length += length < 1000 ? 7 : 97)
        damaged.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    const size_t tables = 192 + 2;
    for (uint32_t offset : {0u, 1u, 190u, 0x7FFFFFFFu, 0xFFFFFFFFu, static_cast<uint32_t>(whole.size() - 1)})
        for (size_t table = 0; table < 3; ++table) {
            auto bytes = whole;
            for (int b = 0; b < 4; ++b) bytes[tables + 4 * table + b] = static_cast<unsigned char>(offset >> (8 * b));
            damaged.push_back(bytes);
        }
    // Counts far beyond the tables, a pattern longer than the file, rows beyond what it holds.
    for (size_t field : {0x20u, 0x22u, 0x24u, 0x26u}) {
        auto bytes = whole;
        bytes[field] = bytes[field + 1] = 0xFF;
        damaged.push_back(bytes);
    }
    auto longPattern = whole;
    const size_t pattern = longPattern[tables + 8] | longPattern[tables + 9] << 8 | longPattern[tables + 10] << 16;
    longPattern[pattern] = longPattern[pattern + 1] = 0xFF;
    longPattern[pattern + 2] = 0xFF, longPattern[pattern + 3] = 0x03;
    damaged.push_back(longPattern);

    for (const auto& bytes : damaged) {
        auto rewritten = bytes;
        removeRandomVariation(rewritten);
        EXPECT_EQ(loadsInLibopenmpt(rewritten), loadsInLibopenmpt(bytes)) << bytes.size() << " bytes";
        AudioHandle channel = audioLoadModule(1, reinterpret_cast<const char*>(bytes.data()), 0,
                                              static_cast<uint32_t>(bytes.size()), kAudioDecodeOnly, 0);
        if (channel != 0) audioLevel(channel);
        audioFreeStream(channel);
    }
}

// Pieces whose bytes overlap mean the tables cannot be trusted: nothing is rewritten.
TEST(ModuleWithoutChance, OverlappingPiecesAreLeftAlone) {
    auto bytes = itModule({true, true, true, true, true, true});
    const size_t tables = 192 + 2;
    // The sample header now starts inside the instrument header.
    const uint32_t instrument = bytes[tables] | bytes[tables + 1] << 8;
    const uint32_t inside = instrument + 100;
    for (int b = 0; b < 4; ++b) bytes[tables + 4 + b] = static_cast<unsigned char>(inside >> (8 * b));
    const auto original = bytes;
    EXPECT_EQ(removeRandomVariation(bytes), 0u);
    EXPECT_TRUE(bytes == original);
}

}  // namespace
