/*
 * Turns "pack|entry" names into engine resources. A name loaded before returns the same object;
 * otherwise readPackEntry supplies the entry's bytes, and a loader chosen by the lower-cased
 * extension builds a texture, mesh, sound or font. The result is kept in that kind's list, and the
 * name map points into it. fitTextTo rescales every font, and load gives fonts made later the same
 * textScale. releaseGraphics frees the GL side of textures and fonts and empties the name map, so
 * loading the same name again reads the pack anew.
 */
#include "engine/ResourceManager.h"

#include <algorithm>
#include <cctype>

#include "engine/Log.h"
#include "engine/Pack.h"
#include "engine/Resources.h"

namespace {

// Empty when there is no dot or the last dot lies in a directory part: "a.d/file" gives "", while
// "Img/Star.PNG" gives "png".
std::string lowerExtension(const std::string& entry) {
    size_t slash = entry.find_last_of("/\\");
    size_t dot = entry.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = entry.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace

bool CEngineResourceManager::load(const char* packPath, EngineResource** out, uint32_t /*flags*/) {
    if (out == nullptr) return false;
    *out = nullptr;
    std::string path = packPath != nullptr ? packPath : "";
    auto fail = [&](const std::string& why) {
        ENGINE_LOG(kLogError, "Can't load \"%s\": %s", path.c_str(), why.c_str());
        return false;
    };

    // A repeated name hands back the cached pointer without touching the pack.
    auto known = loaded.find(path);
    if (known != loaded.end()) {
        *out = known->second;
        return true;
    }
    size_t bar = path.find('|');
    // Both sides must be non-empty, so "|a.png" and "data.zip|" fail; only the first bar splits,
    // so the entry may hold further bars.
    if (bar == std::string::npos || bar == 0 || bar + 1 == path.size())
        return fail("a resource is named \"pack|entry\", for example \"data.zip|star.png\"");
    std::string pack = path.substr(0, bar);
    std::string entry = path.substr(bar + 1);
    std::string extension = lowerExtension(entry);
    if (extension != "png" && extension != "bmp" && extension != "dmd" && extension != "wav" && extension != "dft")
        return fail("no loader for entries of type \"" + extension + "\" (png, bmp, dmd, wav, dft)");

    std::vector<uint8_t> data;
    std::string error;
    if (!readPackEntry(pack, entry, data, error)) return fail(error);

    EngineResource* made = nullptr;
    if (extension == "png" || extension == "bmp") {
        if (CEngineTexture* texture = loadTexture(data, error)) made = textures.emplace_back(texture).get();
    } else if (extension == "dmd") {
        if (CEngineMesh* mesh = loadMesh(data, error)) made = meshes.emplace_back(mesh).get();
    } else if (extension == "wav") {
        if (CEngineSound* sound = loadSound(&mixer, data, error)) made = sounds.emplace_back(sound).get();
    } else {
        if (CEngineBitmapFont* font = loadFont(data, error)) {
            font->setWindowScale(textScale);
            made = fonts.emplace_back(font).get();
        }
    }
    // Here error holds the loader's reason; nothing is cached on failure, so a later call tries
    // again.
    if (made == nullptr) return fail(error);
    loaded[path] = made;
    *out = made;
    return true;
}

void CEngineResourceManager::fitTextTo(uint32_t windowHeight) {
    textScale = textScaleForWindow(windowHeight);
    for (auto& font : fonts) font->setWindowScale(textScale);
}

void CEngineResourceManager::releaseGraphics() {
    for (auto& texture : textures) texture->releaseGl();
    for (auto& font : fonts) font->releaseGl();
    // The objects stay in their lists, and only the name map forgets them, so a later load of the
    // same name builds a new object.
    loaded.clear();
}
