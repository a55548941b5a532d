#include "engine/BitmapFont.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/Formats.h"
#include "engine/Resources.h"

namespace {

constexpr float kMaxScale = 256.0f;

// The outline reaches this far around every glyph, in pixels of the text, so it scales with it.
constexpr float kOutlineReach = 1.5f;
// Above this relative luminance black contrasts more with a colour than white does:
// (L + 0.05) / 0.05 = 1.05 / (L + 0.05).
constexpr float kOutlineTurn = 0.1791f;
// Glyphs keep their place in the file's atlas modulo this many texels when they move to cells
// of their own, so the mipmaps the game's scales use sample them exactly as before.
constexpr int kMipAlignment = 8;
// The outlined atlases may be larger than the file's (at most kFontMaxAtlasSide a side), but no
// larger than this, which every OpenGL driver we run on takes.
constexpr int kMaxOutlinedSide = 8192;

uint32_t read16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
int32_t readSigned16(const uint8_t* p) { return static_cast<int16_t>(read16(p)); }
uint32_t read32(const uint8_t* p) { return read16(p) | read16(p + 2) << 16; }

// Length of the UTF-8 sequence at text and its code point; 0 when the bytes are not one.
int decodeUtf8(const unsigned char* text, uint32_t* code) {
    unsigned char lead = text[0];
    int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    if (length == 0) return 0;
    uint32_t value = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (text[i] & 0x3F);
    }
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

// A glyph's bitmap in the font file's atlas, atlas pixels.
struct SourceRect {
    int x, y, width, height;
};

// The glyphs moved to cells of their own, each with room around its bitmap for the outline and
// room between cells so that the smaller mipmaps don't mix neighbours. The glyphs' own alpha
// fills the upper half of the texture, their outline's the lower half in the same layout, so
// that one texture draws both.
struct OutlinedAtlas {
    int width = 0, height = 0;     // of each half
    int margin = 0;                // texels from a cell's edge to its glyph's bitmap
    std::vector<SDL_Rect> cells;   // per glyph, in the upper half; 0 x 0 for a glyph without pixels
    std::vector<uint8_t> alpha;    // both halves, rows from the top
};

OutlinedAtlas outlineAtlas(const uint8_t* atlas, int atlasWidth, const std::vector<SourceRect>& sources,
                           int oversample) {
    OutlinedAtlas out;
    const float reach = kOutlineReach * static_cast<float>(oversample);
    out.margin = static_cast<int>(std::ceil(reach)) + 1;
    const int padding = std::max(2 * oversample, kMipAlignment);

    // A texel at distance d from a covered one takes that coverage times its weight: whole
    // within the reach, falling off over one texel, so the rim is as smooth as the glyph.
    struct Tap {
        int dx, dy;
        float weight;
    };
    std::vector<Tap> taps;
    for (int dy = -out.margin; dy <= out.margin; ++dy)
        for (int dx = -out.margin; dx <= out.margin; ++dx) {
            float weight = std::clamp(reach + 1.0f - std::hypot(static_cast<float>(dx), static_cast<float>(dy)),
                                      0.0f, 1.0f);
            if (weight > 0.0f) taps.push_back({dx, dy, weight});
        }

    // Shelf packing in the file's order; a cell moves on (by less than kMipAlignment) until its
    // bitmap sits where it sat in the file's atlas, modulo kMipAlignment.
    auto aligned = [&](int at, int source) {
        return at + ((source - at - out.margin) % kMipAlignment + kMipAlignment) % kMipAlignment;
    };
    // Sides in whole kMipAlignment steps, so that those mipmaps halve them evenly.
    auto rounded = [](int side) { return (side + kMipAlignment - 1) / kMipAlignment * kMipAlignment; };
    // As wide as the file's atlas, or wider when the cells would make it much taller than wide.
    int widest = 0;
    double area = 0;
    for (const SourceRect& s : sources) {
        if (s.width == 0 || s.height == 0) continue;
        const int w = s.width + 2 * out.margin + kMipAlignment, h = s.height + 2 * out.margin + kMipAlignment;
        widest = std::max(widest, w);
        area += static_cast<double>(w + padding) * (h + padding);
    }
    const int square = static_cast<int>(std::min(std::sqrt(area), static_cast<double>(kMaxOutlinedSide)));
    out.width = rounded(std::max({atlasWidth, widest + 2 * padding, square}));
    out.cells.assign(sources.size(), SDL_Rect {0, 0, 0, 0});
    int x = padding, y = padding, shelf = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        const SourceRect& s = sources[i];
        if (s.width == 0 || s.height == 0) continue;
        SDL_Rect cell {aligned(x, s.x), 0, s.width + 2 * out.margin, s.height + 2 * out.margin};
        if (cell.x + cell.w + padding > out.width) {
            x = padding;
            y += shelf + padding;
            shelf = 0;
            cell.x = aligned(x, s.x);
        }
        cell.y = aligned(y, s.y);
        out.cells[i] = cell;
        x = cell.x + cell.w + padding;
        shelf = std::max(shelf, cell.y + cell.h - y);
    }
    out.height = rounded(y + shelf + padding);
    if (out.width > kMaxOutlinedSide || 2 * out.height > kMaxOutlinedSide) return out;  // refused by the caller

    const size_t half = static_cast<size_t>(out.width) * out.height;
    out.alpha.assign(2 * half, 0);
    uint8_t* text = out.alpha.data();
    uint8_t* outline = text + half;
    for (size_t i = 0; i < sources.size(); ++i) {
        const SourceRect& s = sources[i];
        const SDL_Rect& cell = out.cells[i];
        auto at = [&](int gx, int gy) -> uint8_t {
            if (gx < 0 || gy < 0 || gx >= s.width || gy >= s.height) return 0;
            return atlas[static_cast<size_t>(s.y + gy) * atlasWidth + s.x + gx];
        };
        for (int gy = 0; gy < s.height; ++gy)
            for (int gx = 0; gx < s.width; ++gx) {
                const uint8_t coverage = at(gx, gy);
                if (coverage == 0) continue;
                const int tx = cell.x + out.margin + gx, ty = cell.y + out.margin + gy;
                const size_t here = static_cast<size_t>(ty) * out.width + tx;
                text[here] = coverage;
                outline[here] = std::max(outline[here], coverage);
                // Inside a solid area every other tap lands at least as near a solid neighbour,
                // and so on towards it, until one that is no longer inside or the texel itself.
                bool solid = coverage == 255;
                for (int ny = -1; solid && ny <= 1; ++ny)
                    for (int nx = -1; solid && nx <= 1; ++nx) solid = at(gx + nx, gy + ny) == 255;
                if (solid) continue;
                for (const Tap& tap : taps) {
                    uint8_t& o = outline[static_cast<size_t>(ty + tap.dy) * out.width + tx + tap.dx];
                    o = std::max(o, static_cast<uint8_t>(std::lround(coverage * tap.weight)));
                }
            }
    }
    return out;
}

// Relative luminance of a colour (sRGB), 0 for black to 1 for white.
float luminance(const EngineColour& c) {
    auto linear = [](float v) {
        v = std::clamp(v, 0.0f, 1.0f);
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear(c.red) + 0.7152f * linear(c.green) + 0.0722f * linear(c.blue);
}

}  // namespace

CEngineBitmapFont* loadFont(const std::vector<uint8_t>& data, std::string& error) {
    if (data.size() < kFontHeaderBytes || std::memcmp(data.data(), kFontMagic, 4) != 0) {
        error = "not a .dft font (no DFT1 header)";
        return nullptr;
    }
    const uint8_t* header = data.data();
    uint32_t lineHeight = read16(header + 6);
    uint32_t oversample = read16(header + 10);
    uint32_t atlasWidth = read16(header + 12);
    uint32_t atlasHeight = read16(header + 14);
    uint32_t glyphCount = read32(header + 16);
    if (lineHeight == 0 || oversample == 0 || oversample > kFontMaxOversample || atlasWidth == 0 ||
        atlasHeight == 0 || atlasWidth > kFontMaxAtlasSide || atlasHeight > kFontMaxAtlasSide || glyphCount == 0 ||
        glyphCount > kFontMaxGlyphs) {
        error = "the font's header is out of range (line height " + std::to_string(lineHeight) + ", oversampling " +
                std::to_string(oversample) + ", atlas " + std::to_string(atlasWidth) + "x" +
                std::to_string(atlasHeight) + ", " + std::to_string(glyphCount) + " glyphs)";
        return nullptr;
    }
    uint64_t expected = kFontHeaderBytes + uint64_t{glyphCount} * kFontGlyphBytes + uint64_t{atlasWidth} * atlasHeight;
    if (data.size() != expected) {
        error = "the font is " + std::to_string(data.size()) + " bytes, its header calls for " + std::to_string(expected);
        return nullptr;
    }
    std::vector<SourceRect> sources(glyphCount);
    for (uint32_t i = 0; i < glyphCount; ++i) {
        const uint8_t* g = header + kFontHeaderBytes + size_t{i} * kFontGlyphBytes;
        uint32_t x = read16(g + 4), y = read16(g + 6), w = read16(g + 8), h = read16(g + 10);
        if (x + w > atlasWidth || y + h > atlasHeight) {
            error = "glyph " + std::to_string(read32(g)) + " lies outside the atlas";
            return nullptr;
        }
        sources[i] = {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
    }
    const uint8_t* atlas = header + kFontHeaderBytes + size_t{glyphCount} * kFontGlyphBytes;
    OutlinedAtlas outlined =
        outlineAtlas(atlas, static_cast<int>(atlasWidth), sources, static_cast<int>(oversample));
    if (outlined.alpha.empty()) {
        error = "the glyphs with room for their outlines need an atlas of " + std::to_string(outlined.width) + "x" +
                std::to_string(2 * outlined.height) + ", more than " + std::to_string(kMaxOutlinedSide) + " a side";
        return nullptr;
    }

    auto font = std::make_unique<CEngineBitmapFont>();
    font->lineHeight = static_cast<int>(lineHeight);
    const float units = static_cast<float>(oversample);
    const float atlasW = static_cast<float>(outlined.width), atlasH = static_cast<float>(2 * outlined.height);
    auto quad = [&](int x, int y, int w, int h, int left, int top) {
        return CEngineBitmapFont::Quad {static_cast<float>(x) / atlasW, static_cast<float>(y) / atlasH,
                                        static_cast<float>(x + w) / atlasW, static_cast<float>(y + h) / atlasH,
                                        left / units, top / units, w / units, h / units};
    };
    for (uint32_t i = 0; i < glyphCount; ++i) {
        const uint8_t* g = header + kFontHeaderBytes + size_t{i} * kFontGlyphBytes;
        const SDL_Rect& cell = outlined.cells[i];
        const int left = readSigned16(g + 12), top = readSigned16(g + 14), m = outlined.margin;
        CEngineBitmapFont::Glyph glyph {};
        glyph.bitmap = quad(cell.x + m, cell.y + m, sources[i].width, sources[i].height, left, top);
        glyph.outline = quad(cell.x, outlined.height + cell.y, cell.w, cell.h, left - m, top - m);
        glyph.advance = readSigned16(g + 16);
        font->glyphs[read32(g)] = glyph;
    }
    auto standIn = font->glyphs.find(kFontStandIn);
    if (standIn != font->glyphs.end()) font->standIn = &standIn->second;
    font->texture = makeGlTexture(GL_ALPHA, outlined.width, 2 * outlined.height, outlined.alpha.data(), error);
    if (font->texture == 0) return nullptr;
    return font.release();
}

void CEngineBitmapFont::releaseGl() {
    if (texture != 0) glDeleteTextures(1, &texture);
    texture = 0;
}

// At scale 1 the font's capitals are about 13 pixels high; at 450 window pixels and above they
// grow with the window, so the pause texts stay over 2.5 % of its height (about 2.9 %) at every size
// and the combo, score and penalty texts keep the proportions they have at 450.
constexpr float kTextReferenceHeight = 450.0f;

float textScaleForWindow(uint32_t windowHeight) {
    return std::max(1.0f, static_cast<float>(windowHeight) / kTextReferenceHeight);
}

void CEngineBitmapFont::setWindowScale(float factor) {
    if (std::isfinite(factor) && factor > 0.0f) windowScale = factor;
}

float CEngineBitmapFont::drawnScale() const { return std::min(scale * windowScale, kMaxScale); }

bool CEngineBitmapFont::setScale(float value) {
    if (!std::isfinite(value) || value <= 0.0f) return false;
    scale = std::min(value, kMaxScale);
    return true;
}

std::vector<const CEngineBitmapFont::Glyph*> CEngineBitmapFont::layout(const char* text) const {
    std::vector<const Glyph*> out;
    auto* bytes = reinterpret_cast<const unsigned char*>(text);
    while (*bytes != 0) {
        uint32_t code = *bytes;
        int length = code >= 0x80 ? decodeUtf8(bytes, &code) : 1;
        if (length == 0) length = 1;  // code stays the byte itself
        bytes += length;
        if (code < 32 || code == 127) continue;
        auto found = glyphs.find(code);
        const Glyph* glyph = found != glyphs.end() ? &found->second : standIn;
        if (glyph != nullptr) out.push_back(glyph);
    }
    return out;
}

bool CEngineBitmapFont::measureText(const char* text, uint32_t* width, uint32_t* height) {
    if (text == nullptr || width == nullptr || height == nullptr) return false;
    int64_t advance = 0;
    for (const Glyph* glyph : layout(text)) advance += glyph->advance;
    *width = static_cast<uint32_t>(std::lround(std::max<int64_t>(advance, 0) * static_cast<double>(drawnScale())));
    *height = static_cast<uint32_t>(std::lround(lineHeight * static_cast<double>(drawnScale())));
    return true;
}

bool CEngineBitmapFont::drawText(int32_t x, int32_t y, const char* text, const EngineColour* colour,
                                 uint32_t /*flags*/, uint32_t /*reserved*/) {
    if (text == nullptr || texture == 0 || SDL_GL_GetCurrentContext() == nullptr) return false;
    std::vector<const Glyph*> glyphsOfText = layout(text);
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const EngineColour tint = colour != nullptr ? *colour : EngineColour {1.0f, 1.0f, 1.0f, 1.0f};
    const float scale = drawnScale();
    auto quads = [&](Quad Glyph::*which) {
        float pen = static_cast<float>(x);
        float top = static_cast<float>(y);
        for (const Glyph* glyph : glyphsOfText) {
            const Quad& q = glyph->*which;
            float left = pen + q.left * scale;
            float upper = top + q.top * scale;
            float right = left + q.width * scale;
            float lower = upper + q.height * scale;
            glTexCoord2f(q.u0, q.v0);
            glVertex2f(left, upper);
            glTexCoord2f(q.u1, q.v0);
            glVertex2f(right, upper);
            glTexCoord2f(q.u1, q.v1);
            glVertex2f(right, lower);
            glTexCoord2f(q.u0, q.v1);
            glVertex2f(left, lower);
            pen += static_cast<float>(glyph->advance) * scale;
        }
    };
    // First every glyph's outline, so none covers a neighbour, then the glyphs, in one batch.
    // Black behind light text, white behind dark, whichever contrasts more: white text holds on
    // white tiles and blue text stands out on black. It fades with the text's alpha.
    const float outline = luminance(tint) > kOutlineTurn ? 0.0f : 1.0f;
    glBegin(GL_QUADS);
    glColor4f(outline, outline, outline, tint.alpha);
    quads(&Glyph::outline);
    glColor4f(tint.red, tint.green, tint.blue, tint.alpha);
    quads(&Glyph::bitmap);
    glEnd();
    glPopAttrib();
    return true;
}
