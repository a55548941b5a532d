#include "engine/BitmapFont.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/Formats.h"
#include "engine/Resources.h"

namespace {

constexpr float kMaxScale = 256.0f;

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
    auto font = std::make_unique<CEngineBitmapFont>();
    font->lineHeight = static_cast<int>(lineHeight);
    float units = static_cast<float>(oversample);
    for (uint32_t i = 0; i < glyphCount; ++i) {
        const uint8_t* g = header + kFontHeaderBytes + size_t{i} * kFontGlyphBytes;
        uint32_t code = read32(g);
        uint32_t x = read16(g + 4), y = read16(g + 6), w = read16(g + 8), h = read16(g + 10);
        if (x + w > atlasWidth || y + h > atlasHeight) {
            error = "glyph " + std::to_string(code) + " lies outside the atlas";
            return nullptr;
        }
        CEngineBitmapFont::Glyph glyph {};
        glyph.u0 = static_cast<float>(x) / atlasWidth;
        glyph.v0 = static_cast<float>(y) / atlasHeight;
        glyph.u1 = static_cast<float>(x + w) / atlasWidth;
        glyph.v1 = static_cast<float>(y + h) / atlasHeight;
        glyph.left = readSigned16(g + 12) / units;
        glyph.top = readSigned16(g + 14) / units;
        glyph.width = w / units;
        glyph.height = h / units;
        glyph.advance = readSigned16(g + 16);
        font->glyphs[code] = glyph;
    }
    auto standIn = font->glyphs.find(kFontStandIn);
    if (standIn != font->glyphs.end()) font->standIn = &standIn->second;
    const uint8_t* atlas = header + kFontHeaderBytes + size_t{glyphCount} * kFontGlyphBytes;
    font->texture = makeGlTexture(GL_ALPHA, static_cast<int>(atlasWidth), static_cast<int>(atlasHeight), atlas, error);
    if (font->texture == 0) return nullptr;
    return font.release();
}

void CEngineBitmapFont::releaseGl() {
    if (texture != 0) glDeleteTextures(1, &texture);
    texture = 0;
}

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
    *width = static_cast<uint32_t>(std::lround(std::max<int64_t>(advance, 0) * static_cast<double>(scale)));
    *height = static_cast<uint32_t>(std::lround(lineHeight * static_cast<double>(scale)));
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
    if (colour != nullptr) glColor4f(colour->red, colour->green, colour->blue, colour->alpha);
    else glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    float pen = static_cast<float>(x);
    float top = static_cast<float>(y);
    glBegin(GL_QUADS);
    for (const Glyph* g : glyphsOfText) {
        float left = pen + g->left * scale;
        float upper = top + g->top * scale;
        float right = left + g->width * scale;
        float lower = upper + g->height * scale;
        glTexCoord2f(g->u0, g->v0);
        glVertex2f(left, upper);
        glTexCoord2f(g->u1, g->v0);
        glVertex2f(right, upper);
        glTexCoord2f(g->u1, g->v1);
        glVertex2f(right, lower);
        glTexCoord2f(g->u0, g->v1);
        glVertex2f(left, lower);
        pen += static_cast<float>(g->advance) * scale;
    }
    glEnd();
    glPopAttrib();
    return true;
}
