// Writes the glider, a small delta-winged craft, as our .dmd mesh:  make_glider OUT.dmd
// Model axes: the nose points along -x, the canopy and tail fin along +z, the wings span y.
// The ride turns it so that -x runs down the tunnel and -z (the belly) faces the tube wall.
// Faces are flat-shaded: each triangle has its own three vertices and face normal, which
// makes the sphere-mapped metal glint facet by facet.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/Formats.h"

namespace {

struct Vec {
    float x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec scaled(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec unit(Vec a) {
    float length = std::sqrt(dot(a, a));
    return length > 0 ? scaled(a, 1.0f / length) : Vec{0, 0, 1};
}

struct Vertex {
    Vec position, normal;
    float u, v;
};

std::vector<Vertex> vertices;

// One flat triangle; its normal is turned away from the centre of the part it belongs to.
void triangle(Vec a, Vec b, Vec c, Vec partCentre) {
    Vec normal = unit(cross(b - a, c - a));
    Vec middle = scaled(a + b + c, 1.0f / 3.0f);
    if (dot(normal, middle - partCentre) < 0) {
        normal = scaled(normal, -1);
        std::swap(b, c);
    }
    for (Vec p : {a, b, c}) vertices.push_back({p, normal, (p.x + 0.75f) / 1.2f, (p.y + 0.65f) / 1.3f});
}

void quad(Vec a, Vec b, Vec c, Vec d, Vec partCentre) {
    triangle(a, b, c, partCentre);
    triangle(a, c, d, partCentre);
}

// A fuselage cross-section at x: top, upper sides, sides, lower sides, bottom (8 points round).
std::array<Vec, 8> section(float x, float width, float top, float bottom) {
    return {{{x, 0, top},
             {x, width * 0.75f, top * 0.7f},
             {x, width, 0},
             {x, width * 0.7f, bottom * 0.8f},
             {x, 0, bottom},
             {x, -width * 0.7f, bottom * 0.8f},
             {x, -width, 0},
             {x, -width * 0.75f, top * 0.7f}}};
}

void buildFuselage() {
    const Vec centre {0, 0, 0.02f};
    const Vec nose {-0.72f, 0, 0.0f};
    const std::array<Vec, 8> rings[] = {
        section(-0.38f, 0.09f, 0.08f, -0.05f),
        section(-0.05f, 0.14f, 0.17f, -0.08f),  // the canopy's crest
        section(0.20f, 0.14f, 0.12f, -0.08f),
        section(0.36f, 0.12f, 0.09f, -0.06f),
    };
    for (int i = 0; i < 8; ++i) triangle(nose, rings[0][i], rings[0][(i + 1) % 8], centre);
    for (size_t r = 0; r + 1 < std::size(rings); ++r)
        for (int i = 0; i < 8; ++i)
            quad(rings[r][i], rings[r][(i + 1) % 8], rings[r + 1][(i + 1) % 8], rings[r + 1][i], centre);
    // The exhaust: a shallow cone set into the tail.
    const Vec exhaust {0.32f, 0, 0.01f};
    for (int i = 0; i < 8; ++i) triangle(exhaust, rings[3][i], rings[3][(i + 1) % 8], Vec{0.5f, 0, 0.01f} - Vec{0.6f, 0, 0});
}

void buildWing(float side) {
    const Vec centre {0.1f, 0.3f * side, 0};
    const Vec rootFront {-0.24f, 0.08f * side, 0.0f};
    const Vec rootBack {0.34f, 0.11f * side, 0.0f};
    const Vec tipFront {0.20f, 0.64f * side, -0.04f};
    const Vec tipBack {0.32f, 0.64f * side, -0.04f};
    const Vec rootUp {0, 0, 0.03f}, tipUp {0, 0, 0.01f};
    Vec upper[4] = {rootFront + rootUp, tipFront + tipUp, tipBack + tipUp, rootBack + rootUp};
    Vec lower[4] = {rootFront - rootUp, tipFront - tipUp, tipBack - tipUp, rootBack - rootUp};
    quad(upper[0], upper[1], upper[2], upper[3], centre);
    quad(lower[0], lower[1], lower[2], lower[3], centre);
    for (int i = 0; i < 4; ++i) quad(upper[i], upper[(i + 1) % 4], lower[(i + 1) % 4], lower[i], centre);
}

void buildFin() {
    const Vec centre {0.27f, 0, 0.18f};
    const Vec side {0, 0.014f, 0};
    Vec outline[4] = {{0.08f, 0, 0.11f}, {0.28f, 0, 0.31f}, {0.40f, 0, 0.31f}, {0.36f, 0, 0.08f}};
    Vec left[4], right[4];
    for (int i = 0; i < 4; ++i) {
        left[i] = outline[i] + side;
        right[i] = outline[i] - side;
    }
    quad(left[0], left[1], left[2], left[3], centre);
    quad(right[0], right[1], right[2], right[3], centre);
    for (int i = 0; i < 3; ++i) quad(left[i], left[i + 1], right[i + 1], right[i], centre);
}

void put32(FILE* file, uint32_t value) {
    unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    std::fwrite(bytes, 1, 4, file);
}
void putFloat(FILE* file, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    put32(file, bits);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.dmd\n", argv[0]);
        return 2;
    }
    buildFuselage();
    buildWing(1);
    buildWing(-1);
    buildFin();

    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make_glider: can't write %s\n", argv[1]);
        return 1;
    }
    std::fwrite(kMeshMagic, 1, 4, file);
    put32(file, static_cast<uint32_t>(vertices.size()));
    put32(file, static_cast<uint32_t>(vertices.size() / 3));
    for (const Vertex& v : vertices) {
        for (float f : {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z, v.u, v.v})
            putFloat(file, f);
    }
    for (uint32_t i = 0; i < vertices.size(); ++i) put32(file, i);
    if (std::fclose(file) != 0) {
        std::fprintf(stderr, "make_glider: can't write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
