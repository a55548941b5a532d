#include "engine/Texture.h"

#include <SDL2/SDL.h>

#include <algorithm>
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

// What the chunks of a PNG need before it goes to the decoder.
enum class PngChunks {
    AsTheyAre,
    // An image data chunk with no bytes (PNG allows them): the decoder only makes its buffer for
    // image data once a chunk brings some, so an empty first one has it copy nothing to a null
    // pointer, which is undefined. They carry nothing and are left out of the copy.
    EmptyOnesLeftOut,
    // A chunk before the image's end claims more bytes than the file has left: the decoder would
    // make room for image data of that length (up to 4 GB, from a file of a few bytes) before
    // finding it missing.
    RunPastTheEnd,
};

PngChunks checkPngChunks(const std::vector<uint8_t>& png, std::vector<uint8_t>* without) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return PngChunks::AsTheyAre;
    std::vector<size_t> empty;  // where each empty image data chunk starts
    // A chunk: length, type, data, CRC. One cut off in its first 8 bytes is the decoder's to refuse.
    for (size_t at = 8; png.size() - at >= 8;) {
        const uint32_t length = bigEndian32(&png[at]);
        if (length > png.size() - at - 8) return PngChunks::RunPastTheEnd;
        if (std::memcmp(&png[at + 4], "IEND", 4) == 0) break;
        if (length == 0 && std::memcmp(&png[at + 4], "IDAT", 4) == 0) empty.push_back(at);
        at += std::min<size_t>(png.size() - at, size_t{12} + length);
    }
    if (empty.empty()) return PngChunks::AsTheyAre;
    without->clear();
    size_t from = 0;
    for (size_t chunk : empty) {
        without->insert(without->end(), png.begin() + static_cast<long>(from), png.begin() + static_cast<long>(chunk));
        from = std::min(chunk + 12, png.size());  // its CRC may be cut off
    }
    without->insert(without->end(), png.begin() + static_cast<long>(from), png.end());
    return PngChunks::EmptyOnesLeftOut;
}

}  // namespace

CEngineTexture* loadTexture(const std::vector<uint8_t>& image, std::string& error) {
    if (image.empty()) {
        error = "the image is empty";
        return nullptr;
    }
    std::vector<uint8_t> cleaned;
    const PngChunks chunks = checkPngChunks(image, &cleaned);
    if (chunks == PngChunks::RunPastTheEnd) {
        error = "the PNG image is cut short (a chunk runs past the end of the file)";
        return nullptr;
    }
    const std::vector<uint8_t>& data = chunks == PngChunks::EmptyOnesLeftOut ? cleaned : image;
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
