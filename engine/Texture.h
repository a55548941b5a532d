// An OpenGL texture handed to the game; bindTexture is the only thing the game does with it.
#pragma once

#include <GL/gl.h>

#include "external/Engine.h"

class CEngineTexture final : public EngineTexture {
public:
    explicit CEngineTexture(GLuint name) : name(name) {}
    ~CEngineTexture() = default;
    uint32_t resourceKind() const override { return kKind; }
    GLuint glName() const { return name; }
    // Deletes the texture while its context is still current; binding it later binds nothing.
    void releaseGl() {
        if (name != 0) glDeleteTextures(1, &name);
        name = 0;
    }

private:
    GLuint name;
};
