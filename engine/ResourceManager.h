// Loads the game's resources from its pack and keeps them for the life of the engine.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/BitmapFont.h"
#include "engine/Mesh.h"
#include "engine/Sound.h"
#include "engine/Texture.h"
#include "external/Engine.h"

class CEngineResourceManager final : public EngineResourceManager {
public:
    uint32_t subsystemKind() const override { return kKind; }
    // "pack.zip|entry": the loader follows the entry's extension. The same path twice gives
    // the same object.
    bool load(const char* packPath, EngineResource** out, uint32_t flags) override;

    // At the end of a run, while the context is current: textures go with their context, and
    // later loads make new objects. The old ones stay valid for whoever holds them.
    void releaseGraphics();
    // At the end of a run: the audio device closes.
    void releaseAudio() { mixer.close(); }
    CEngineMixer& soundMixer() { return mixer; }
    // Every font, loaded or still to come, sized for a window this many pixels high.
    void fitTextTo(uint32_t windowHeight);

private:
    CEngineMixer mixer;
    std::map<std::string, EngineResource*> loaded;
    std::vector<std::unique_ptr<CEngineTexture>> textures;
    std::vector<std::unique_ptr<CEngineMesh>> meshes;
    std::vector<std::unique_ptr<CEngineSound>> sounds;
    std::vector<std::unique_ptr<CEngineBitmapFont>> fonts;
    float textScale = 1.0f;
};
