// A bitmap font from our .dft format: glyphs in one alpha texture, drawn as textured quads over
// their outline, drawn the same way from another part of the texture.
#pragma once

#include <GL/gl.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "external/Engine.h"

class CEngineBitmapFont final : public EngineBitmapFont {
public:
    struct Quad {
        float u0, v0, u1, v1;          // place in the atlas, 0..1
        float left, top;               // from the pen at the top of the line, pixels at scale 1
        float width, height;           // pixels at scale 1
    };
    struct Glyph {
        Quad bitmap;                   // the glyph itself
        Quad outline;                  // the bitmap with the outline's room around it
        int advance;                   // pixels at scale 1
    };

    uint32_t resourceKind() const override { return kKind; }
    bool setScale(float scale) override;
    bool measureText(const char* text, uint32_t* width, uint32_t* height) override;
    bool drawText(int32_t x, int32_t y, const char* text, const EngineColour* colour, uint32_t flags,
                  uint32_t reserved) override;

    void releaseGl();
    // The window's share of the size: text drawn at scale s is s times this as large, so the
    // overlay keeps its proportions at every window size (1 up to a 450-pixel-high window).
    void setWindowScale(float factor);

    GLuint texture = 0;
    int lineHeight = 0;
    std::unordered_map<uint32_t, Glyph> glyphs;
    const Glyph* standIn = nullptr;

private:
    // The glyphs of a text, one per character: UTF-8 where the bytes form it, else one byte
    // per character (Latin-1); control characters take no room.
    std::vector<const Glyph*> layout(const char* text) const;
    float drawnScale() const;
    float scale = 1.0f;
    float windowScale = 1.0f;
};

// The window scale fonts get in a window this many pixels high.
float textScaleForWindow(uint32_t windowHeight);

// Parses a .dft file and makes its texture; null and the reason when it is broken.
CEngineBitmapFont* loadFont(const std::vector<uint8_t>& data, std::string& error);
