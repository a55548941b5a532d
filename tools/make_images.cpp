// Paints the glider's metal and the star sprites:
//   make_images SURFACE.bmp STAR.png DIAMOND.png RING.png
// The surface is a sphere map: what a polished ball would mirror of a bright sky over a dark
// ground, with a hot highlight; the game maps it by the glider's normals. The sprites (the
// five-pointed star, and the diamond and ring the "star shapes" option gives green and blue
// stars) are white with a soft alpha edge and glow, so that glColor gives them their colour.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr float kPi = 3.14159265f;

float smoothstep(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

uint8_t byte(float value) { return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

bool writeSurface(const char* path) {
    constexpr int kSide = 256;
    std::vector<uint8_t> rgb(kSide * kSide * 3);
    for (int py = 0; py < kSide; ++py)
        for (int px = 0; px < kSide; ++px) {
            // The point of the mirrored ball seen at this texel, and the direction it reflects.
            float x = (px + 0.5f) / kSide * 2 - 1;
            float y = 1 - (py + 0.5f) / kSide * 2;
            float r2 = x * x + y * y;
            float z = std::sqrt(std::max(0.0f, 1 - r2));
            float ry = 2 * z * y;  // height of the reflected ray, -1 (ground) .. 1 (sky)
            float sky = smoothstep(-0.15f, 0.6f, ry);
            float horizon = std::exp(-ry * ry * 40.0f);
            float red = 0.18f + 0.62f * sky + 0.25f * horizon;
            float green = 0.20f + 0.66f * sky + 0.22f * horizon;
            float blue = 0.26f + 0.70f * sky + 0.18f * horizon;
            // Brushed streaks across the metal and a highlight up and to the left.
            float streak = 0.05f * std::sin(y * 60.0f + std::sin(x * 7.0f) * 2.0f);
            float hx = x + 0.35f, hy = y - 0.45f;
            float highlight = std::exp(-(hx * hx + hy * hy) * 30.0f);
            red += streak + highlight;
            green += streak + highlight;
            blue += streak + highlight * 0.9f;
            float rim = smoothstep(0.92f, 1.0f, std::sqrt(r2));  // outside the ball: mid grey
            uint8_t* out = &rgb[(py * kSide + px) * 3];
            out[0] = byte(red * (1 - rim) + 0.45f * rim);
            out[1] = byte(green * (1 - rim) + 0.47f * rim);
            out[2] = byte(blue * (1 - rim) + 0.52f * rim);
        }
    return stbi_write_bmp(path, kSide, kSide, 3, rgb.data()) != 0;
}

// One texel of a star sprite, at (x, y) in -1..1 with r = hypot(x, y): how opaque it is and
// how white. Every silhouette shares the five-pointed star's edge softness, glow and texel
// white (0.8 with a brighter middle), so the three colours look alike in all but shape.
struct TTexel {
    float alpha;
    float white;
};
using TShape = TTexel (*)(float x, float y, float r);

float softEdge(float distanceInside) { return smoothstep(-0.02f, 0.08f, distanceInside); }
float outerFade(float r) { return 1 - smoothstep(0.85f, 1.0f, r); }
float centreGlow(float r) { return 0.45f * std::exp(-r * r * 5.0f) * outerFade(r); }
TTexel texel(float body, float glow, float core) {
    return {std::clamp(body + glow, 0.0f, 1.0f), std::clamp(0.8f + 0.2f * core, 0.0f, 1.0f)};
}

TTexel fivePointed(float x, float y, float r) {
    const float angle = std::atan2(y, x) - kPi / 2;
    // The edge radius swings between the tips and the notches.
    const float wave = std::fabs(std::cos(angle * 2.5f));
    const float edge = 0.36f + 0.52f * std::pow(wave, 3.0f);
    const float body = 1 - smoothstep(edge - 0.08f, edge + 0.02f, r);
    return texel(body, centreGlow(r), std::exp(-r * r * 30.0f));
}

// Corners on the axes; its straight sides keep it apart from the star's notches even when the
// sprite is only a few pixels wide.
TTexel diamond(float x, float y, float r) {
    const float edge = 0.86f;
    const float body = softEdge((edge - (std::fabs(x) + std::fabs(y))) / std::sqrt(2.0f));
    return texel(body, centreGlow(r), std::exp(-r * r * 30.0f));
}

// A band around an open middle. The hole is wide (half the sprite across) so that it still
// shows at the far end of the tunnel, where a sprite is about ten pixels wide; the glow hugs
// the band instead of filling the hole.
TTexel ring(float, float, float r) {
    constexpr float kInner = 0.50f, kOuter = 0.88f, kMiddle = (kInner + kOuter) / 2;
    const float body = std::min(softEdge(kOuter - r), softEdge(r - kInner));
    const float fromBand = std::max(0.0f, std::fabs(r - kMiddle) - (kOuter - kInner) / 2);
    const float glow = 0.45f * std::exp(-fromBand * fromBand * 60.0f) * outerFade(r) * smoothstep(0.2f, kInner, r);
    const float core = std::exp(-(r - kMiddle) * (r - kMiddle) * 120.0f);
    return texel(body, glow, core);
}

bool writeSprite(const char* path, TShape shape) {
    constexpr int kSide = 64;
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    for (int py = 0; py < kSide; ++py)
        for (int px = 0; px < kSide; ++px) {
            const float x = (px + 0.5f) / kSide * 2 - 1;
            const float y = 1 - (py + 0.5f) / kSide * 2;
            const TTexel t = shape(x, y, std::sqrt(x * x + y * y));
            uint8_t* out = &rgba[(py * kSide + px) * 4];
            out[0] = out[1] = out[2] = byte(t.white);
            out[3] = byte(t.alpha);
        }
    return stbi_write_png(path, kSide, kSide, 4, rgba.data(), kSide * 4) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s SURFACE.bmp STAR.png DIAMOND.png RING.png\n", argv[0]);
        return 2;
    }
    if (!writeSurface(argv[1])) {
        std::fprintf(stderr, "make_images: can't write %s\n", argv[1]);
        return 1;
    }
    const TShape shapes[] = {fivePointed, diamond, ring};
    for (int i = 0; i < 3; ++i)
        if (!writeSprite(argv[2 + i], shapes[i])) {
            std::fprintf(stderr, "make_images: can't write %s\n", argv[2 + i]);
            return 1;
        }
    return 0;
}
