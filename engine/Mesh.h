// A triangle mesh from our .dmd format, drawn with vertex arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "external/Engine.h"

class CEngineMesh final : public EngineMesh {
public:
    uint32_t resourceKind() const override { return kKind; }
    bool draw() override;

    std::vector<float> vertices;     // position xyz, normal xyz, uv, per vertex
    std::vector<uint32_t> indices;   // three per triangle
};

// Parses a .dmd file; null and the reason when it is broken.
CEngineMesh* loadMesh(const std::vector<uint8_t>& data, std::string& error);
