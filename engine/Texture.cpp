#include "engine/Texture.h"

#include <SDL2/SDL.h>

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

CEngineTexture* loadTexture(const std::vector<uint8_t>& data, std::string& error) {
    if (data.empty()) {
        error = "the image is empty";
        return nullptr;
    }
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
