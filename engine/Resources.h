// The loaders of the resource kinds, by the file they read.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Texture.h"

// A mipmapped texture from 8-bit pixels (GL_RGBA or GL_ALPHA rows, top first); 0 and the
// reason when there is no context or OpenGL refuses it.
GLuint makeGlTexture(GLenum format, int width, int height, const void* pixels, std::string& error);
// A texture from a PNG or BMP image, alpha kept.
CEngineTexture* loadTexture(const std::vector<uint8_t>& data, std::string& error);
