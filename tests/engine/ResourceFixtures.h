// Small resource files made in code, good and broken, and a zip to carry them.
#pragma once

#include <stdlib.h>
#include <zip.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline void putFloat(Bytes& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
}
inline Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }
inline Bytes firstHalf(const Bytes& b) { return Bytes(b.begin(), b.begin() + static_cast<long>(b.size() / 2)); }

// A 16-bit mono WAV at 44100 Hz holding the given samples; declaredData overrides the data size.
inline Bytes wavOf(const std::vector<int16_t>& samples, uint32_t declaredData = 0) {
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    Bytes out = text("RIFF");
    put32(out, 36 + dataBytes);
    Bytes rest = text("WAVEfmt ");
    out.insert(out.end(), rest.begin(), rest.end());
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, 44100);
    put32(out, 88200);
    put16(out, 2);
    put16(out, 16);
    Bytes data = text("data");
    out.insert(out.end(), data.begin(), data.end());
    put32(out, declaredData != 0 ? declaredData : dataBytes);
    for (int16_t s : samples) put16(out, static_cast<uint16_t>(s));
    return out;
}

// A tetrahedron in .dmd: 4 vertices, 4 triangles; counts and one index can be spoilt.
inline Bytes meshOf(uint32_t vertexCount = 4, uint32_t triangleCount = 4, uint32_t badIndex = 0) {
    Bytes out = text("DMD1");
    put32(out, vertexCount);
    put32(out, triangleCount);
    const float corners[4][3] = {{0, 0, 1}, {1, 0, -1}, {-1, 1, -1}, {-1, -1, -1}};
    for (const auto& c : corners)
        for (float f : {c[0], c[1], c[2], c[0], c[1], c[2], 0.5f, 0.5f}) putFloat(out, f);
    const uint32_t triangles[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    for (const auto& t : triangles)
        for (uint32_t i : t) put32(out, i);
    if (badIndex != 0) std::memcpy(&out[out.size() - 4], &badIndex, 4);
    return out;
}

// A .dft font with an 8 x 8 atlas and two glyphs: 'A' (6 pixels wide, advance 7) and the
// stand-in (advance 5). Line height 10, no oversampling.
inline Bytes fontOf(uint32_t atlasSide = 8, uint32_t glyphX = 0) {
    Bytes out = text("DFT1");
    put16(out, 10);  // pixel size
    put16(out, 10);  // line height
    put16(out, 8);   // ascent
    put16(out, 1);   // oversampling
    put16(out, atlasSide);
    put16(out, atlasSide);
    put32(out, 2);
    auto glyph = [&](uint32_t code, uint32_t x, uint32_t w, int advance) {
        put32(out, code);
        put16(out, x);
        put16(out, 0);
        put16(out, w);
        put16(out, 8);
        put16(out, 0);
        put16(out, 1);
        put16(out, static_cast<uint32_t>(advance));
        put16(out, 0);
    };
    glyph('A', glyphX, 6, 7);
    glyph(0, 6, 2, 5);
    for (int i = 0; i < 64; ++i) out.push_back(255);
    return out;
}

// A .dft font of `count` one-pixel glyphs sharing a 1 x 1 atlas, at the most oversampling: a
// small file whose glyphs, each with room for its outline, need a huge atlas.
inline Bytes dotsFont(uint32_t count) {
    Bytes out = text("DFT1");
    for (uint32_t v : {10, 10, 8, 8, 1, 1}) put16(out, v);  // size, line, ascent, oversampling, atlas
    put32(out, count);
    for (uint32_t code = 0; code < count; ++code) {
        put32(out, code);
        for (uint32_t v : {0, 0, 1, 1, 0, 0, 1, 0}) put16(out, v);  // x, y, w, h, left, top, advance
    }
    out.push_back(255);
    return out;
}

// A throw-away folder with a zip of named entries in it.
class PackFolder {
public:
    PackFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sonorail-pack-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~PackFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // Writes a zip; stored entries keep their bytes as they are, for patching afterwards.
    std::string makeZip(const std::string& name, const std::vector<std::pair<std::string, Bytes>>& entries,
                        bool stored = false) {
        std::string file = (path / name).string();
        int error = 0;
        zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const auto& [entryName, bytes] : entries) {
            zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
            zip_int64_t index = zip_file_add(archive, entryName.c_str(), source, 0);
            if (stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        zip_close(archive);
        return file;
    }
    Bytes read(const std::string& file) const {
        FILE* f = std::fopen(file.c_str(), "rb");
        Bytes out;
        if (f == nullptr) return out;
        int c;
        while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        return out;
    }
    void write(const std::string& file, const Bytes& bytes) const {
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    std::filesystem::path path;
};
