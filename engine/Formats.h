// Our two resource formats, shared by the engine that reads them and the tools that write
// them. All numbers little-endian; engine/README.md describes them in full.
#pragma once

#include <cstdint>

// .dmd mesh: header, then vertices, then triangles.
constexpr char kMeshMagic[4] = {'D', 'M', 'D', '1'};
constexpr uint32_t kMeshHeaderBytes = 12;    // magic, vertex count, triangle count
constexpr uint32_t kMeshVertexBytes = 32;    // position xyz, normal xyz, texture uv: 8 floats
constexpr uint32_t kMeshTriangleBytes = 12;  // three uint32 vertex indices
constexpr uint32_t kMeshMaxVertices = 1u << 20;
constexpr uint32_t kMeshMaxTriangles = 1u << 20;

// .dft bitmap font: header, glyph records, then the alpha atlas row by row from the top.
constexpr char kFontMagic[4] = {'D', 'F', 'T', '1'};
constexpr uint32_t kFontHeaderBytes = 20;
constexpr uint32_t kFontGlyphBytes = 20;
constexpr uint32_t kFontMaxAtlasSide = 4096;
constexpr uint32_t kFontMaxGlyphs = 65536;
constexpr uint32_t kFontMaxOversample = 8;
constexpr uint32_t kFontStandIn = 0;  // the glyph drawn for characters the font lacks
