/*
 * Turns the bytes of a .dmd file into a CEngineMesh and draws it. loadMesh checks the header, the
 * declared counts, the exact file size, every float and every index before handing the mesh over,
 * so draw can trust what it holds. The caller owns the returned mesh.
 */
#include "engine/Mesh.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/Formats.h"

namespace {

// Little-endian whatever the host: bytes 01 00 00 00 give 1.
uint32_t read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

CEngineMesh* loadMesh(const std::vector<uint8_t>& data, std::string& error) {
    if (data.size() < kMeshHeaderBytes || std::memcmp(data.data(), kMeshMagic, 4) != 0) {
        error = "not a .dmd mesh (no DMD1 header)";
        return nullptr;
    }
    uint32_t vertexCount = read32(&data[4]);
    uint32_t triangleCount = read32(&data[8]);
    if (vertexCount == 0 || triangleCount == 0 || vertexCount > kMeshMaxVertices ||
        triangleCount > kMeshMaxTriangles) {
        error = "the mesh declares " + std::to_string(vertexCount) + " vertices and " +
                std::to_string(triangleCount) + " triangles (1 to " + std::to_string(kMeshMaxVertices) + " each)";
        return nullptr;
    }
    // Summed in 64 bits so huge counts cannot wrap; 3 vertices and 1 triangle call for 12 + 96 +
    // 12 = 120 bytes.
    uint64_t expected = kMeshHeaderBytes + uint64_t{vertexCount} * kMeshVertexBytes +
                        uint64_t{triangleCount} * kMeshTriangleBytes;
    // Exact match: trailing bytes are refused as well as short files.
    if (data.size() != expected) {
        error = "the mesh is " + std::to_string(data.size()) + " bytes, its counts call for " + std::to_string(expected);
        return nullptr;
    }
    // The unique_ptr frees a half-filled mesh on every early return; release passes ownership to
    // the caller.
    auto mesh = std::make_unique<CEngineMesh>();
    mesh->vertices.resize(size_t{vertexCount} * 8);
    const uint8_t* p = &data[kMeshHeaderBytes];
    for (float& value : mesh->vertices) {
        uint32_t bits = read32(p);
        // memcpy moves the bits into a float without breaking aliasing rules.
        std::memcpy(&value, &bits, 4);
        p += 4;
        if (!std::isfinite(value)) {
            error = "the mesh has a vertex value that is not a finite number";
            return nullptr;
        }
    }
    mesh->indices.resize(size_t{triangleCount} * 3);
    for (uint32_t& index : mesh->indices) {
        index = read32(p);
        p += 4;
        // Each index stays below vertexCount, so glDrawElements never reads past the vertex array.
        if (index >= vertexCount) {
            error = "a triangle names vertex " + std::to_string(index) + " of " + std::to_string(vertexCount);
            return nullptr;
        }
    }
    return mesh.release();
}

bool CEngineMesh::draw() {
    if (SDL_GL_GetCurrentContext() == nullptr) return false;
    constexpr GLsizei kStride = 8 * sizeof(float);
    // Pushing the client state restores the array enables for whatever draws next.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, kStride, vertices.data());
    // Normals start 3 floats and texture coordinates 6 floats into each 8-float vertex.
    glNormalPointer(GL_FLOAT, kStride, vertices.data() + 3);
    glTexCoordPointer(2, GL_FLOAT, kStride, vertices.data() + 6);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
    glPopClientAttrib();
    return true;
}
