// Text read back from real frames: every glyph carries an outline, black behind light text and
// white behind dark, scaled with the text and faded with it, so white text reads on white; over
// a background the outline's colour, text looks as it always did; and the layout stays put.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ResourceFixtures.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

const EngineColour kWhite {1, 1, 1, 1};
const EngineColour kBlack {0, 0, 0, 1};
const EngineColour kBlue {0, 0, 1, 1};

// A block of the frame being drawn, read in one go, rows from the top.
struct Block {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Pixel at(int x, int y) const {  // window coordinates
        const size_t i = (static_cast<size_t>(y - top) * width + (x - left)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Block readBlock(int left, int top, int width, int height) {
    Block block {left, top, width, height, {}};
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 3);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(left, viewport[3] - top - height, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    block.rgb.resize(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(&block.rgb[static_cast<size_t>(y) * row], &bottomUp[static_cast<size_t>(height - 1 - y) * row], row);
    return block;
}

int brightest(Pixel p) { return std::max({p.red, p.green, p.blue}); }

// Opens a window, loads a font from a pack, and in the first frame draws inside begin2D/end2D
// and then looks at the back buffer before it is swapped. A fresh engine each time, as a ride.
// The window may come out smaller than asked on a small screen: got says what it came out as.
void drawOneFrame(const std::string& packPath, const std::function<void(EngineBitmapFont&, EngineRender2D&)>& draw,
                  const std::function<void()>& look, int width = kWidth, int height = kHeight,
                  EngineWindowParams* got = nullptr) {
    LoadedEngine engine;
    ASSERT_NE(engine.core, nullptr);
    EngineWindowParams window = windowOf(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    ASSERT_TRUE(engine.core->initialise(0, "Text", &window, 33, 0));
    if (got != nullptr) ASSERT_TRUE(engine.core->getWindowParams(got));
    EngineRender2D* render2D = nullptr;
    engine.subsystem<EngineRender>(kEngineSubsystemRender)->getRender2D(&render2D);
    EngineResource* resource = nullptr;
    engine.subsystem<EngineResourceManager>(kEngineSubsystemResources)->load(packPath.c_str(), &resource, 0);
    auto* font = engineResourceAs<EngineBitmapFont>(resource);
    ASSERT_NE(font, nullptr) << packPath;
    TestGame game(engine.core);
    game.registerAll();
    bool drawn = false;
    game.onRender = [&](int) {
        if (drawn) return;
        drawn = true;
        render2D->begin2D();
        draw(*font, *render2D);
        render2D->end2D();
        look();
        engine.core->quit();
    };
    ASSERT_TRUE(engine.core->run());
    EXPECT_TRUE(drawn);
}

void fill(EngineRender2D& render2D, const EngineColour& colour) {
    EngineRect whole {0, 0, 4096, 4096};
    render2D.drawRect(&whole, &colour, kEngineRectFilled);
}

// The fixture font's 'A' is a solid block, 6 x 8 pixels one below the top of the line, advancing
// 7: what it looked like before outlines is known to the pixel, so each case gives the row
// through the middle of its text from three pixels left of it to three right of it.
TEST(EngineText, OutlineAroundABlockGlyphByColourAndBackground) {
    struct Case {
        const char* what;
        const char* text;
        EngineColour colour, background;
        std::vector<Pixel> row;
    };
    const Pixel w {255, 255, 255}, k {0, 0, 0}, b {0, 0, 255}, half {128, 128, 128}, quarter {191, 191, 191};
    const std::vector<Case> cases = {
        // As without an outline: the outline is the background's own black.
        {"white on black", "AA", kWhite, kBlack, {k, k, k, w, w, w, w, w, w, k, w, w, w, w, w, w, k, k, k}},
        // A black rim, whole for a pixel and half for the next, also in the one-pixel gap between
        // the glyphs, which keep their places: light text stands out on light tiles.
        {"white on white", "AA", kWhite, kWhite, {w, half, k, w, w, w, w, w, w, k, w, w, w, w, w, w, k, half, w}},
        // Dark text gets a light rim.
        {"blue on black", "AA", kBlue, kBlack, {k, half, w, b, b, b, b, b, b, w, b, b, b, b, b, b, w, half, k}},
        // Half-faded text fades its outline with it, and shows it through.
        {"half white on white", "A", {1, 1, 1, 0.5f}, kWhite,
         {w, quarter, half, quarter, quarter, quarter, quarter, quarter, quarter, half, quarter, w}},
    };
    PackFolder folder;
    const std::string font = folder.makeZip("font.zip", {{"f.dft", fontOf()}}) + "|f.dft";
    constexpr int kX = 100, kY = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block seen;
        uint32_t width = 0, height = 0;
        const int length = static_cast<int>(c.row.size());
        drawOneFrame(
            font,
            [&](EngineBitmapFont& f, EngineRender2D& render2D) {
                fill(render2D, c.background);
                f.drawText(kX, kY, c.text, &c.colour, 0, 0);
                f.measureText(c.text, &width, &height);
            },
            [&] { seen = readBlock(kX - 3, kY + 5, length, 1); });
        EXPECT_EQ(width, 7 * std::strlen(c.text));  // the outline takes no room
        EXPECT_EQ(height, 10u);
        ASSERT_EQ(seen.rgb.size(), c.row.size() * 3);
        for (int i = 0; i < length; ++i)
            EXPECT_TRUE(near(seen.at(kX - 3 + i, kY + 5), c.row[static_cast<size_t>(i)])) << "at pixel " << i;
    }
}

// The rim left of the block glyph, white on white: pixels at least a quarter dark, by scale.
TEST(EngineText, OutlineScalesWithTheText) {
    PackFolder folder;
    const std::string font = folder.makeZip("font.zip", {{"f.dft", fontOf()}}) + "|f.dft";
    constexpr int kX = 100, kY = 20;
    for (float scale : {1.0f, 3.0f, 4.0f}) {
        SCOPED_TRACE(scale);
        int rim = -1;
        uint32_t width = 0;
        drawOneFrame(
            font,
            [&](EngineBitmapFont& f, EngineRender2D& render2D) {
                fill(render2D, kWhite);
                f.setScale(scale);
                f.drawText(kX, kY, "A", &kWhite, 0, 0);
                uint32_t height = 0;
                f.measureText("A", &width, &height);
            },
            [&] {
                const int middle = kY + static_cast<int>(5 * scale);
                const Block row = readBlock(kX - 20, middle, 20, 1);
                rim = 0;
                for (int x = kX - 20; x < kX; ++x) rim += brightest(row.at(x, middle)) < 192 ? 1 : 0;
            });
        EXPECT_EQ(width, static_cast<uint32_t>(7 * scale));
        EXPECT_NEAR(rim, 2 * scale, 1);
    }
}

// The game's texts at the game's scales in its own font, white on white: without an outline
// nothing would show; with it every glyph has dark pixels along its edge, and nothing beyond
// the outline's reach is dark.
TEST(EngineText, WhiteOnWhiteShowsEveryGlyphOfTheGamesTexts) {
    struct Line {
        std::string text;
        float scale;
        int y;
    };
    const Line lines[] = {{"PAUSE", 1, 10},
                          {"Press \"Enter\" to quit.", 1, 40},
                          {"Press \"Space\" to continue.", 1, 70},
                          {"-1250", 1, 100},
                          {"x37", 4, 130},
                          {"-100", 3, 230}};
    constexpr int kX = 20, kFrameWidth = 640, kFrameHeight = 320;
    // Each glyph's room: the columns its advance spans and the line's rows (measureText of the
    // text up to it and through it), with the outline's reach above and below.
    struct Room {
        std::string glyph;
        int left, right, top, bottom;  // right and bottom excluded
        float scale;
        int dark = 0;
    };
    std::vector<Room> rooms;
    int strayDark = -1;
    drawOneFrame(
        std::string(DATA_PACK) + "|Tahoma.dft",
        [&](EngineBitmapFont& font, EngineRender2D& render2D) {
            fill(render2D, kWhite);
            for (const Line& line : lines) {
                font.setScale(line.scale);
                font.drawText(kX, line.y, line.text.c_str(), &kWhite, 0, 0);
                const int reach = static_cast<int>(std::ceil(2 * line.scale));
                for (size_t i = 0; i < line.text.size(); ++i) {
                    uint32_t before = 0, through = 0, height = 0;
                    font.measureText(line.text.substr(0, i).c_str(), &before, &height);
                    font.measureText(line.text.substr(0, i + 1).c_str(), &through, &height);
                    rooms.push_back({line.text.substr(i, 1), kX + static_cast<int>(before),
                                     kX + static_cast<int>(through), line.y - reach,
                                     line.y + static_cast<int>(height) + reach, line.scale});
                }
            }
            font.setScale(1);
        },
        [&] {
            const Block frame = readBlock(0, 0, kFrameWidth, kFrameHeight);
            strayDark = 0;
            for (int y = 0; y < kFrameHeight; ++y)
                for (int x = 0; x < kFrameWidth; ++x) {
                    if (brightest(frame.at(x, y)) >= 128) continue;
                    bool inRoom = false;
                    for (Room& room : rooms) {
                        const int reach = static_cast<int>(std::ceil(2 * room.scale));
                        if (y < room.top || y >= room.bottom || x < room.left - reach || x >= room.right + reach) continue;
                        inRoom = true;
                        room.dark += x >= room.left && x < room.right ? 1 : 0;
                    }
                    strayDark += inRoom ? 0 : 1;
                }
        },
        kFrameWidth, kFrameHeight);
    ASSERT_EQ(strayDark, 0) << "dark pixels beyond the outline's reach";
    for (const Room& room : rooms) {
        if (room.glyph == " ") continue;
        // The smallest glyphs, a full stop and a minus at scale 1, have about 25 dark pixels.
        EXPECT_GE(room.dark, static_cast<int>(16 * room.scale * room.scale))
            << "'" << room.glyph << "' at scale " << room.scale << " at x " << room.left;
    }
}

}  // namespace

// Text grows with the window: at every window size the launcher offers (the shortest 600, the
// tallest 1200), the pause screen's "PAUSE" at scale 1 stands at least 2.5 % of the window's
// height, and measured texts keep their share of the height, so the overlay keeps its layout.
// The shares are of the height the window got: a screen shorter than the size asked for holds
// a shorter window, and the text follows that.
TEST(EngineText, TheGamesTextGrowsWithTheWindow) {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{800, 600}, {1024, 768}, {1440, 900}, {1920, 1080}, {1600, 1200}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        uint32_t tw = 0, th = 0;
        int inkTop = -1, inkBottom = -1;
        EngineWindowParams got;
        drawOneFrame(
            std::string(DATA_PACK) + "|Tahoma.dft",
            [&](EngineBitmapFont& font, EngineRender2D& render2D) {
                fill(render2D, kBlack);
                font.setScale(1);
                font.measureText("PAUSE", &tw, &th);
                font.drawText(20, 20, "PAUSE", &kWhite, 0, 0);
            },
            [&] {
                const Block block = readBlock(0, 0, 20 + static_cast<int>(tw) + 20, 20 + static_cast<int>(th) + 20);
                for (int y = 0; y < block.height; ++y)
                    for (int x = 0; x < block.width; ++x)
                        if (brightest(block.at(x, y)) >= 128) {
                            if (inkTop < 0) inkTop = y;
                            inkBottom = y;
                        }
            },
            size.width, size.height, &got);
        const uint32_t height = got.height;  // a copy: the record is byte-packed
        SCOPED_TRACE("got a window " + std::to_string(height) + " high");
        ASSERT_GE(inkTop, 0) << "nothing drawn";
        EXPECT_GE(inkBottom - inkTop + 1, 0.025 * height);
        EXPECT_NEAR(static_cast<double>(th) / height, 21.0 / 450, 0.002) << th << " pixels of line";
    }
}
