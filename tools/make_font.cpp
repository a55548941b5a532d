// Bakes a TrueType font into our .dft bitmap font with FreeType:
//   make_font FONT.ttf PIXEL_SIZE OUT.dft
// Printable ASCII and Latin-1, plus a hollow box drawn for characters the font lacks. Glyphs
// are rendered at four times the size so that scaled-up text stays sharp and scale 1 is
// smoothed by the texture's mipmaps.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/Formats.h"

namespace {

// Renders each printable ASCII and Latin-1 character the font maps into an alpha bitmap at
// kOversample times the requested size, adds a drawn hollow box under kFontStandIn, packs every
// bitmap onto shelves in a 1024-wide atlas, and writes one little-endian file holding a header,
// one record per glyph and then the atlas bytes. Glyph sizes and offsets stay in oversampled
// pixels; only the advance, line height and ascent are divided back to scale 1.
constexpr int kOversample = 4;
constexpr int kPadding = 2 * kOversample;  // keeps neighbours apart in the smaller mipmaps
constexpr int kAtlasWidth = 1024;

// One glyph's bitmap and placement; size, offsets and atlas position are in oversampled pixels,
// set first by the render loop and then by the packer.
struct Glyph {
    uint32_t code;
    int width = 0, height = 0;
    int left = 0, top = 0;  // bitmap offset from the pen at the baseline, atlas pixels
    int advance = 0;        // pixels at scale 1
    std::vector<uint8_t> alpha;
    int atlasX = 0, atlasY = 0;
};

void put16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FONT.ttf PIXEL_SIZE OUT.dft\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for text that is not a number, so the range check rejects that as well.
    int pixelSize = std::atoi(argv[2]);
    if (pixelSize < 6 || pixelSize > 128) {
        std::fprintf(stderr, "make_font: pixel size %s is out of range 6..128\n", argv[2]);
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "make_font: can't open the font %s\n", argv[1]);
        return 1;
    }
    // Every later metric is read at this oversampled size, so a size of 16 renders at 64 pixels.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize * kOversample));
    // Size metrics are 26.6 fixed point, so dividing by 64 gives pixels; ceil rounds each extent
    // up so no row of a glyph is cut off.
    int ascent = static_cast<int>(std::ceil(face->size->metrics.ascender / 64.0));
    int descent = static_cast<int>(std::ceil(-face->size->metrics.descender / 64.0));
    // Rounded up to scale 1: ascent 60 and descent 16 give (76 + 3) / 4 = 19.
    int lineHeight = (ascent + descent + kOversample - 1) / kOversample;

    std::vector<Glyph> glyphs;
    std::vector<uint32_t> codes;
    for (uint32_t c = 32; c < 127; ++c) codes.push_back(c);
    for (uint32_t c = 160; c < 256; ++c) codes.push_back(c);
    for (uint32_t code : codes) {
        FT_UInt index = FT_Get_Char_Index(face, code);
        // Characters the font lacks (index 0) or fails to render are skipped, so the file can hold
        // fewer than the 191 codes listed.
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        Glyph g;
        g.code = code;
        g.width = static_cast<int>(slot->bitmap.width);
        g.height = static_cast<int>(slot->bitmap.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        // The advance is 26.6 at the oversampled size: 2560 / 64 = 40 pixels, and 40 / 4 = 10 at
        // scale 1.
        g.advance = static_cast<int>(std::lround(slot->advance.x / 64.0 / kOversample));
        g.alpha.resize(static_cast<size_t>(g.width) * g.height);
        // Copied row by row because the bitmap's pitch can differ from its width.
        for (int y = 0; y < g.height; ++y)
            std::memcpy(&g.alpha[static_cast<size_t>(y) * g.width], slot->bitmap.buffer + y * slot->bitmap.pitch,
                        static_cast<size_t>(g.width));
        glyphs.push_back(std::move(g));
    }

    // The stand-in: a hollow box the height of a capital letter.
    {
        Glyph box;
        box.code = kFontStandIn;
        // With ascent 60 the capital is 42, the width 25, the stroke max(4, 42 / 9 = 4) = 4, and
        // the advance (25 + 8) / 4 + 1 = 9.
        int capital = ascent * 7 / 10;
        box.width = capital * 6 / 10;
        box.height = capital;
        box.left = kOversample;
        box.top = capital;
        box.advance = (box.width + 2 * kOversample) / kOversample + 1;
        box.alpha.assign(static_cast<size_t>(box.width) * box.height, 0);
        int stroke = std::max(kOversample, capital / 9);
        for (int y = 0; y < box.height; ++y)
            for (int x = 0; x < box.width; ++x)
                if (x < stroke || y < stroke || x >= box.width - stroke || y >= box.height - stroke)
                    box.alpha[static_cast<size_t>(y) * box.width + x] = 255;
        glyphs.push_back(std::move(box));
    }

    // Shelf packing, tallest first.
    std::vector<Glyph*> order;
    // These pointers stay valid because glyphs is not resized after this point.
    for (Glyph& g : glyphs) order.push_back(&g);
    std::sort(order.begin(), order.end(), [](const Glyph* a, const Glyph* b) { return a->height > b->height; });
    int x = kPadding, y = kPadding, shelf = 0;
    for (Glyph* g : order) {
        // Wrap when the glyph and its padding would overrun the atlas; the next shelf starts below
        // the tallest glyph of this one, which after sorting is its first.
        if (x + g->width + kPadding > kAtlasWidth) {
            x = kPadding;
            y += shelf + kPadding;
            shelf = 0;
        }
        g->atlasX = x;
        g->atlasY = y;
        x += g->width + kPadding;
        shelf = std::max(shelf, g->height);
    }
    // Smallest power of two that holds the last shelf and its padding, so 300 used rows give 512.
    int atlasHeight = 1;
    while (atlasHeight < y + shelf + kPadding) atlasHeight *= 2;
    std::vector<uint8_t> atlas(static_cast<size_t>(kAtlasWidth) * atlasHeight, 0);
    for (const Glyph& g : glyphs)
        for (int row = 0; row < g.height; ++row)
            std::memcpy(&atlas[static_cast<size_t>(g.atlasY + row) * kAtlasWidth + g.atlasX],
                        &g.alpha[static_cast<size_t>(row) * g.width], static_cast<size_t>(g.width));

    // Four magic bytes, then six 16-bit fields and a 32-bit glyph count.
    std::vector<uint8_t> out(kFontMagic, kFontMagic + 4);
    put16(out, pixelSize);
    put16(out, lineHeight);
    put16(out, (ascent + kOversample / 2) / kOversample);
    put16(out, kOversample);
    put16(out, kAtlasWidth);
    put16(out, atlasHeight);
    put32(out, static_cast<uint32_t>(glyphs.size()));
    for (const Glyph& g : glyphs) {
        put32(out, g.code);
        put16(out, g.atlasX);
        put16(out, g.atlasY);
        put16(out, g.width);
        put16(out, g.height);
        // A negative offset is stored as its low 16 bits in two's complement.
        put16(out, g.left);
        put16(out, ascent - g.top);  // from the top of the line down to the bitmap
        put16(out, g.advance);
        put16(out, 0);
    }
    // The atlas follows the records as one alpha byte per pixel, in rows kAtlasWidth long.
    out.insert(out.end(), atlas.begin(), atlas.end());

    FILE* file = std::fopen(argv[3], "wb");
    // Short-circuit order means fwrite and fclose run only after the earlier steps succeed; fclose
    // is checked because buffered bytes can still fail to reach the file.
    if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "make_font: can't write %s\n", argv[3]);
        return 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
