#include "engine/Texture.h"

#include <SDL2/SDL.h>

#include <cstring>

// Only the two formats the pack uses, and no image larger than any texture we would make.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#include <stb/stb_image.h>

#include "engine/Resources.h"

GLuint makeGlTexture(GLenum format, int width, int height, const void* pixels, std::string& error) {
    if (SDL_GL_GetCurrentContext() == nullptr) {
        error = "there is no OpenGL context yet (resources load once the window is open)";
        return 0;
    }
    while (glGetError() != GL_NO_ERROR) {}
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format == GL_ALPHA ? GL_ALPHA8 : GL_RGBA8, width, height, 0, format,
                 GL_UNSIGNED_BYTE, pixels);
    GLenum failure = glGetError();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (failure != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        error = "OpenGL refused the texture (error " + std::to_string(failure) + ")";
        return 0;
    }
    return name;
}

namespace {

uint32_t bigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// A PNG may hold an image data chunk with no bytes in it. The decoder only makes its buffer for
// image data once a chunk brings some, so an empty first chunk has it copy nothing to a null
// pointer, which is undefined. Such chunks carry nothing: the copy in *without leaves them out.
// False (and *without untouched) when there are none, which is nearly always.
bool dropEmptyImageDataChunks(const std::vector<uint8_t>& png, std::vector<uint8_t>* without) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return false;
    std::vector<size_t> empty;  // where each empty image data chunk starts
    size_t at = 8;
    // A chunk: length, type, data, CRC. A broken chain is left to the decoder to refuse.
    while (png.size() - at >= 12) {
        const uint32_t length = bigEndian32(&png[at]);
        if (length > png.size() - at - 12) break;
        if (length == 0 && std::memcmp(&png[at + 4], "IDAT", 4) == 0) empty.push_back(at);
        at += 12 + length;
    }
    if (empty.empty()) return false;
    without->clear();
    size_t from = 0;
    for (size_t chunk : empty) {
        without->insert(without->end(), png.begin() + static_cast<long>(from), png.begin() + static_cast<long>(chunk));
        from = chunk + 12;
    }
    without->insert(without->end(), png.begin() + static_cast<long>(from), png.end());
    return true;
}

}  // namespace

CEngineTexture* loadTexture(const std::vector<uint8_t>& image, std::string& error) {
    if (image.empty()) {
        error = "the image is empty";
        return nullptr;
    }
    std::vector<uint8_t> cleaned;
    const std::vector<uint8_t>& data = dropEmptyImageDataChunks(image, &cleaned) ? cleaned : image;
    int width = 0, height = 0, channels = 0;
    auto* bytes = reinterpret_cast<const stbi_uc*>(data.data());
    int length = static_cast<int>(data.size());
    if (stbi_info_from_memory(bytes, length, &width, &height, &channels) == 0) {
        error = std::string("not a PNG or BMP image (") + stbi_failure_reason() + ")";
        return nullptr;
    }
    // OpenGL counts rows from the bottom: flipped, the image's top is t = 1, so sprites stand
    // upright and the sphere map's sky is above.
    stbi_set_flip_vertically_on_load(1);
    stbi_uc* pixels = stbi_load_from_memory(bytes, length, &width, &height, &channels, 4);
    if (pixels == nullptr) {
        error = std::string("the image can't be decoded (") + stbi_failure_reason() + ")";
        return nullptr;
    }
    GLuint name = makeGlTexture(GL_RGBA, width, height, pixels, error);
    stbi_image_free(pixels);
    return name != 0 ? new CEngineTexture(name) : nullptr;
}
