// Loads the game's resources from its pack and keeps them for the life of the engine.
#pragma once

#include "external/Engine.h"

class CEngineResourceManager final : public EngineResourceManager {
public:
    uint32_t subsystemKind() const override { return kKind; }
    bool load(const char* packPath, EngineResource** out, uint32_t flags) override;
};
