// One resource loader on arbitrary bytes: it either refuses with a reason or gives a resource.
// The same source builds one fuzzer per loader (FUZZ_LOADER names it). Fonts and textures are
// decoded in full and then stop at the upload, since no OpenGL context is ever made here.
#include <memory>
#include <string>
#include <vector>

#include "engine/BitmapFont.h"
#include "engine/Mesh.h"
#include "engine/Resources.h"
#include "engine/Sound.h"
#include "tests/fuzz/FuzzFile.h"

bool fuzzLoad(const std::string& kind, const std::vector<uint8_t>& bytes) {
    std::string error;
    if (kind == "dmd") {
        std::unique_ptr<CEngineMesh> mesh(loadMesh(bytes, error));
        if (mesh) FUZZ_CHECK(mesh->indices.size() % 3 == 0);
        for (uint32_t index : mesh ? mesh->indices : std::vector<uint32_t>())
            FUZZ_CHECK(index < mesh->vertices.size() / 8);
        return mesh != nullptr || !error.empty();
    }
    if (kind == "dft") {
        std::unique_ptr<CEngineBitmapFont> font(loadFont(bytes, error));
        return font == nullptr && !error.empty();  // no context: never a font
    }
    if (kind == "png" || kind == "bmp") {
        std::unique_ptr<CEngineTexture> texture(loadTexture(bytes, error));
        return texture == nullptr && !error.empty();
    }
    if (kind == "wav") {
        std::unique_ptr<CEngineSound> sound(loadSound(nullptr, bytes, error));
        return sound != nullptr || !error.empty();
    }
    return false;
}

#ifdef FUZZ_LOADER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FUZZ_CHECK(fuzzLoad(FUZZ_LOADER, std::vector<uint8_t>(data, data + size)));
    return 0;
}
#endif
