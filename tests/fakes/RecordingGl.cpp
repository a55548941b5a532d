// The OpenGL calls of the game's scene that set state around what it draws (the matrix stack,
// enables, the colour, translations and rotations, depth and face state), noted in the engine
// record beside the engine's own calls while `recordGl` is set, so a test sees both in one
// order. Linked into a test program, these stand in for the driver's entry points; each is
// handed on to the driver, which without a context does nothing. The queries for the matrices
// and the viewport are answered here instead, as the engine sets them up for a frame of the
// window the record reports (the viewer at the origin, engine/Render.h's projection).
#include <GL/gl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/Render.h"
#include "tests/fakes/EngineRecord.h"

namespace {

std::string num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string capName(GLenum cap) {
    switch (cap) {
        case GL_TEXTURE_GEN_S: return "GL_TEXTURE_GEN_S";
        case GL_TEXTURE_GEN_T: return "GL_TEXTURE_GEN_T";
        case GL_BLEND: return "GL_BLEND";
        case GL_CULL_FACE: return "GL_CULL_FACE";
        case GL_DEPTH_TEST: return "GL_DEPTH_TEST";
        case GL_TEXTURE_2D: return "GL_TEXTURE_2D";
        case GL_BACK: return "GL_BACK";
        case GL_FRONT: return "GL_FRONT";
        default: {
            char text[16];
            std::snprintf(text, sizeof text, "0x%04x", cap);
            return text;
        }
    }
}

void note(const std::string& line) {
    if (engineRecord().recordGl) engineRecord().calls.push_back(line);
}

// The engine's frame: glFrustum across the shorter side of the window, column by column.
void frameProjection(GLfloat* m) {
    const EngineWindowParams& window = engineRecord().windowParams;
    const double width = std::max<uint32_t>(window.width, 1), height = std::max<uint32_t>(window.height, 1);
    const double extent = kNearPlane * std::tan(kFieldOfViewDegrees * 0.5 * M_PI / 180.0);
    const double aspect = width / height;
    const double right = aspect >= 1.0 ? extent * aspect : extent;
    const double top = aspect >= 1.0 ? extent : extent / aspect;
    const double n = kNearPlane, f = kFarPlane;
    std::fill(m, m + 16, 0.0f);
    m[0] = static_cast<GLfloat>(n / right);
    m[5] = static_cast<GLfloat>(n / top);
    m[10] = static_cast<GLfloat>(-(f + n) / (f - n));
    m[11] = -1.0f;
    m[14] = static_cast<GLfloat>(-2.0 * f * n / (f - n));
}

// The driver's own entry point of that name, found once.
template <class F>
F driver(F& cached, const char* name) {
    if (cached == nullptr) cached = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return cached;
}

}  // namespace

#define HAND_ON(name, ...)                                              \
    do {                                                                \
        static decltype(&name) real = nullptr;                          \
        if (auto* f = driver(real, #name)) f(__VA_ARGS__);              \
    } while (false)

extern "C" {

void glPushMatrix() {
    note("glPushMatrix");
    HAND_ON(glPushMatrix);
}

void glPopMatrix() {
    note("glPopMatrix");
    HAND_ON(glPopMatrix);
}

void glEnable(GLenum cap) {
    note("glEnable " + capName(cap));
    HAND_ON(glEnable, cap);
}

void glDisable(GLenum cap) {
    note("glDisable " + capName(cap));
    HAND_ON(glDisable, cap);
}

void glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    note("glColor4f " + num(red) + " " + num(green) + " " + num(blue) + " " + num(alpha));
    HAND_ON(glColor4f, red, green, blue, alpha);
}

void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    note("glTranslatef " + num(x) + " " + num(y) + " " + num(z));
    HAND_ON(glTranslatef, x, y, z);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    note("glRotatef " + num(angle) + " " + num(x) + " " + num(y) + " " + num(z));
    HAND_ON(glRotatef, angle, x, y, z);
}

void glDepthMask(GLboolean flag) {
    note(std::string("glDepthMask ") + (flag != 0 ? "true" : "false"));
    HAND_ON(glDepthMask, flag);
}

void glGetFloatv(GLenum name, GLfloat* values) {
    if (name == GL_MODELVIEW_MATRIX) {
        note("glGetFloatv GL_MODELVIEW_MATRIX");
        for (int i = 0; i < 16; ++i) values[i] = i % 5 == 0 ? 1.0f : 0.0f;
    } else if (name == GL_PROJECTION_MATRIX) {
        note("glGetFloatv GL_PROJECTION_MATRIX");
        frameProjection(values);
    } else {
        HAND_ON(glGetFloatv, name, values);
    }
}

void glGetIntegerv(GLenum name, GLint* values) {
    if (name != GL_VIEWPORT) {
        HAND_ON(glGetIntegerv, name, values);
        return;
    }
    note("glGetIntegerv GL_VIEWPORT");
    const EngineWindowParams& window = engineRecord().windowParams;
    values[0] = 0;
    values[1] = 0;
    values[2] = static_cast<GLint>(window.width);
    values[3] = static_cast<GLint>(window.height);
}

void glCullFace(GLenum mode) {
    note("glCullFace " + capName(mode));
    HAND_ON(glCullFace, mode);
}

}  // extern "C"
