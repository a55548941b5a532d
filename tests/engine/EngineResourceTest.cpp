// The resource manager and its loaders: good files give objects, broken ones null and a log
// line naming the pack and the entry; the game's own pack loads whole; and a frame drawn
// with the star, the glider and text shows them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ResourceFixtures.h"

using ::testing::HasSubstr;

namespace {

Bytes imageOf(bool png) {
    // 4 x 4: opaque white left half, fully transparent right half.
    uint8_t rgba[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = (i % 4) < 2 ? 255 : 0;
    }
    Bytes out;
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<Bytes*>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    if (png) stbi_write_png_to_func(sink, &out, 4, 4, 4, rgba, 16);
    else stbi_write_bmp_to_func(sink, &out, 4, 4, 4, rgba);
    return out;
}

// The same image with an image data chunk of no bytes before the real one, as PNG allows.
Bytes withEmptyImageData(Bytes png) {
    const Bytes empty = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    const uint8_t type[4] = {'I', 'D', 'A', 'T'};
    auto data = std::search(png.begin(), png.end(), type, type + 4);
    if (data != png.end()) png.insert(data - 4, empty.begin(), empty.end());
    return png;
}

// The same image with its image data chunk claiming `length` bytes.
Bytes imageDataClaiming(Bytes png, uint32_t length) {
    const uint8_t type[4] = {'I', 'D', 'A', 'T'};
    auto data = std::search(png.begin(), png.end(), type, type + 4);
    if (data == png.end()) return png;
    for (int i = 0; i < 4; ++i) *(data - 4 + i) = static_cast<uint8_t>(length >> (24 - 8 * i));
    return png;
}

// A PNG whose header claims 100000 x 100000 pixels.
Bytes hugePng() {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                 0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 6, 0, 0, 0, 0, 0, 0, 0};
    return out;
}

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(engine.core, nullptr);
        EngineWindowParams window = windowOf(320, 240);
        ASSERT_TRUE(engine.core->initialise(0, "Resources", &window, 33, 0));
        manager = engine.subsystem<EngineResourceManager>(kEngineSubsystemResources);
        ASSERT_NE(manager, nullptr);
    }
    // Loads and says what came of it: the object (or null) and what went to the log.
    std::pair<EngineResource*, std::string> load(const std::string& path) {
        EngineResource* out = reinterpret_cast<EngineResource*>(this);
        ::testing::internal::CaptureStderr();
        bool ok = manager->load(path.c_str(), &out, 0);
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, out != nullptr) << path;
        return {out, said};
    }

    LoadedEngine engine;
    EngineResourceManager* manager = nullptr;
    PackFolder folder;
};

TEST_F(Resources, EachLoaderTakesItsGoodFileAndRefusesBrokenOnesWithALogLine) {
    Bytes png = imageOf(true);
    Bytes tone(4410, 0);
    struct Case {
        const char* entry;
        Bytes bytes;
        uint32_t kind;  // 0: must fail
        const char* reason = nullptr;  // what the log line must say, when it matters
    };
    std::vector<Case> cases = {
        {"good.png", png, kEngineResourceTexture},
        {"good.bmp", imageOf(false), kEngineResourceTexture},
        {"empty-image-data.png", withEmptyImageData(png), kEngineResourceTexture},
        // Refused before the decoder makes room for the 2 GB the image data chunk claims.
        {"chunk-past-the-end.png", imageDataClaiming(png, 0x80000000u), 0, "cut short"},
        {"truncated.png", firstHalf(png), 0},
        {"wrong-magic.png", text("GIF89a not a png at all"), 0},
        {"zero.bmp", {}, 0},
        {"huge.png", hugePng(), 0},
        {"good.dmd", meshOf(), kEngineResourceMesh},
        {"truncated.dmd", firstHalf(meshOf()), 0},
        {"wrong-magic.dmd", text("OBJ1 this is something else"), 0},
        {"zero.dmd", {}, 0},
        {"no-vertices.dmd", meshOf(0, 4), 0},
        {"huge-counts.dmd", meshOf(0xFFFFFFFFu, 0xFFFFFFFFu), 0},
        {"bad-index.dmd", meshOf(4, 4, 99), 0},
        {"good.dft", fontOf(), kEngineResourceBitmapFont},
        {"truncated.dft", firstHalf(fontOf()), 0},
        {"wrong-magic.dft", text("TTF0 not our font format"), 0},
        {"zero.dft", {}, 0},
        {"huge-atlas.dft", fontOf(4096), 0},
        {"glyph-outside.dft", fontOf(8, 4), 0},
        {"many-glyphs.dft", dotsFont(2000), kEngineResourceBitmapFont},
        {"outlines-too-big.dft", dotsFont(40000), 0},
        {"good.wav", wavOf(std::vector<int16_t>(4410, 1000)), kEngineResourceSound},
        {"truncated.wav", firstHalf(wavOf(std::vector<int16_t>(10, 1000))), 0},
        {"wrong-magic.wav", text("RIFX and then nothing useful at all"), 0},
        {"zero.wav", {}, 0},
        {"huge-data.wav", wavOf(std::vector<int16_t>(100, 1000), 0x7FFFFFF0u), 0},
        {"notes.txt", text("no loader for this"), 0},
    };
    std::vector<std::pair<std::string, Bytes>> entries;
    for (const Case& c : cases) entries.emplace_back(c.entry, c.bytes);
    std::string pack = folder.makeZip("pack.zip", entries);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string path = pack + "|" + c.entry;
        auto [resource, said] = load(path);
        if (c.kind != 0) {
            ASSERT_NE(resource, nullptr) << said;
            EXPECT_EQ(resource->resourceKind(), c.kind);
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(resource, nullptr);
            EXPECT_THAT(said, HasSubstr("error"));
            EXPECT_THAT(said, HasSubstr("Can't load \"" + path + "\": "));
            if (c.reason != nullptr) {
                EXPECT_THAT(said, HasSubstr(c.reason));
            }
        }
    }
}

TEST_F(Resources, PackProblemsNameThePackAndTheEntry) {
    Bytes png = imageOf(true);
    std::string pack = folder.makeZip("pack.zip", {{"star.png", png}, {"../escape.png", png}});
    // A stored entry whose bytes are then spoilt, and one whose declared size is then made huge.
    std::string spoilt = folder.makeZip("spoilt.zip", {{"star.png", png}}, true);
    Bytes bytes = folder.read(spoilt);
    bytes[30 + 8 + 20] ^= 0xFF;  // inside the data of the first (stored) entry, behind its name
    folder.write(spoilt, bytes);
    std::string inflated = folder.makeZip("inflated.zip", {{"star.png", png}}, true);
    bytes = folder.read(inflated);
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        uint32_t signature;
        std::memcpy(&signature, &bytes[i], 4);
        if (signature == 0x04034b50) std::memset(&bytes[i + 22], 0xF0, 4);  // local header: size
        if (signature == 0x02014b50) std::memset(&bytes[i + 24], 0xF0, 4);  // central directory: size
    }
    folder.write(inflated, bytes);
    std::string notAZip = (folder.path / "text.zip").string();
    folder.write(notAZip, text("just some text, not a zip"));

    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {pack + "|missing.png", "no such entry"},
        {(folder.path / "absent.zip").string() + "|star.png", "can't open the pack"},
        {notAZip + "|star.png", "can't open the pack"},
        {spoilt + "|star.png", "damaged"},
        {inflated + "|star.png", "MiB"},
        {"star.png", "pack|entry"},
        {pack + "|", "pack|entry"},
        {"|star.png", "pack|entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto [resource, said] = load(c.path);
        EXPECT_EQ(resource, nullptr);
        EXPECT_THAT(said, HasSubstr("Can't load \"" + c.path + "\": "));
        EXPECT_THAT(said, HasSubstr(c.reason));
    }
    // A name with a path in it is only a name inside the pack: nothing is read or written
    // outside it.
    auto [escaped, said] = load(pack + "|../escape.png");
    EXPECT_NE(escaped, nullptr) << said;
    // Loading the same path twice gives the same object.
    EXPECT_EQ(load(pack + "|star.png").first, load(pack + "|star.png").first);
}

TEST_F(Resources, TheGamesPackHasItsEightEntriesAndAllLoad) {
    const std::pair<const char*, uint32_t> entries[] = {
        {"Tahoma.dft", kEngineResourceBitmapFont},  {"glider.dmd", kEngineResourceMesh},
        {"surface.bmp", kEngineResourceTexture},    {"star.png", kEngineResourceTexture},
        {"star-diamond.png", kEngineResourceTexture}, {"star-ring.png", kEngineResourceTexture},
        {"bang.wav", kEngineResourceSound},         {"ding.wav", kEngineResourceSound}};
    int error = 0;
    zip_t* archive = zip_open(DATA_PACK, ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(zip_get_num_entries(archive, 0), 8);
    zip_discard(archive);
    for (const auto& [entry, kind] : entries) {
        SCOPED_TRACE(entry);
        auto [resource, said] = load(std::string(DATA_PACK) + "|" + entry);
        ASSERT_NE(resource, nullptr) << said;
        EXPECT_EQ(resource->resourceKind(), kind);
    }
}

TEST_F(Resources, FontMetricsScaleLinearlyAndCountEveryCharacter) {
    auto* font = engineResourceAs<EngineBitmapFont>(load(std::string(DATA_PACK) + "|Tahoma.dft").first);
    ASSERT_NE(font, nullptr);
    uint32_t w1 = 0, h1 = 0;
    ASSERT_TRUE(font->measureText("Press \"Space\" to continue.", &w1, &h1));
    EXPECT_GT(w1, 100u);
    EXPECT_GT(h1, 10u);
    for (float scale : {3.0f, 4.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(font->setScale(scale));
        uint32_t w = 0, h = 0;
        font->measureText("Press \"Space\" to continue.", &w, &h);
        EXPECT_EQ(w, static_cast<uint32_t>(std::lround(w1 * scale)));
        EXPECT_EQ(h, static_cast<uint32_t>(std::lround(h1 * scale)));
    }
    ASSERT_TRUE(font->setScale(1));
    uint32_t w = 7, h = 0;
    font->measureText("", &w, &h);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, h1);
    // Unknown characters take the stand-in's room; bad scales are refused and change nothing.
    uint32_t withStandIn = 0;
    font->measureText("x\xE2\x82\xAC", &withStandIn, &h);
    uint32_t x = 0;
    font->measureText("x", &x, &h);
    EXPECT_GT(withStandIn, x);
    EXPECT_FALSE(font->setScale(0));
    EXPECT_FALSE(font->setScale(std::nanf("")));
    font->measureText("Press \"Space\" to continue.", &w, &h);
    EXPECT_EQ(w, w1);
}

TEST_F(Resources, SmallFontFixtureMeasuresByItsAdvances) {
    std::string pack = folder.makeZip("font.zip", {{"f.dft", fontOf()}});
    auto* font = engineResourceAs<EngineBitmapFont>(load(pack + "|f.dft").first);
    ASSERT_NE(font, nullptr);
    struct Case {
        const char* text;
        uint32_t width;
    };
    // 'A' advances 7, anything else takes the stand-in's 5, control characters nothing.
    const Case cases[] = {{"", 0}, {"A", 7}, {"AA", 14}, {"AB", 12}, {"A\n\tA", 14}, {"\xC3\xA9", 5}, {"\xE9", 5}};
    for (const Case& c : cases) {
        uint32_t w = 99, h = 0;
        font->measureText(c.text, &w, &h);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, 10u);
    }
}

}  // namespace
