// Draws one frame of a small test game through the built engine and writes it to a PNG, for
// looking at what the engine shows:  engine_shot OUT.png [WIDTHxHEIGHT]
// Run it under a display (xvfb-run) from the folder that holds data.zip to see the resources.
#include <GL/gl.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "external/Engine.h"

namespace {

struct Shot {
    EngineCore* core = nullptr;
    EngineRender2D* render2D = nullptr;
    const char* out = nullptr;
    bool written = false;
};

void drawTunnel() {
    for (int ring = 0; ring < 32; ++ring) {
        glPushMatrix();
        glTranslatef(std::cos((31 - ring) / 12.0f) * 0.8f, std::sin((31 - ring) / 12.0f) * 0.8f,
                     -static_cast<float>(ring));
        int count = ring % 4 == 0 ? 40 : 20;
        int step = ring % 4 == 0 ? 1 : 2;
        for (int i = 0; i < count; ++i) {
            float a0 = (i * step) * 9.0f * 3.14159265f / 180.0f;
            float a1 = (i * step + 1) * 9.0f * 3.14159265f / 180.0f;
            float h = 0.01f + 0.02f * (0.5f + 0.5f * std::sin(i * 0.7f + ring));
            float r = 3.0f - 75.0f * h;
            glBegin(GL_QUADS);
            glColor3f(1, 1, 1);
            glVertex3f(3 * std::cos(a0), 3 * std::sin(a0), 0.25f);
            glVertex3f(3 * std::cos(a1), 3 * std::sin(a1), 0.25f);
            glVertex3f(3 * std::cos(a1), 3 * std::sin(a1), -0.25f);
            glVertex3f(3 * std::cos(a0), 3 * std::sin(a0), -0.25f);
            if (ring % 3 == 1) {
                glColor3f(std::fabs(std::sin(h * 1000)), std::fabs(std::cos(h * 1000)), 0.6f);
                glVertex3f(3 * std::cos(a0), 3 * std::sin(a0), 0);
                glVertex3f(3 * std::cos(a1), 3 * std::sin(a1), 0);
                glVertex3f(r * std::cos(a1), r * std::sin(a1), 0);
                glVertex3f(r * std::cos(a0), r * std::sin(a0), 0);
            }
            glEnd();
        }
        glPopMatrix();
    }
}

void drawOverlay(Shot& shot, int w, int h) {
    shot.render2D->begin2D();
    EngineColour flash {1, 0, 0, 40 / 255.0f};
    EngineRect all {0, 0, static_cast<float>(w), static_cast<float>(h)};
    shot.render2D->drawRect(&all, &flash, kEngineRectFilled);
    EngineColour white {1, 1, 1, 1};
    for (int i = 0; i < 1024; ++i) {
        float f = 0.06f / (1.0f + i * 0.03f) * (1.0f + 0.6f * std::sin(i * 0.21f));
        int s = static_cast<int>(f * 50);
        float d = f * 2000;
        EnginePoint points[8] = {{w / 2.0f + i, d},     {w / 2.0f - i, d},     {w / 2.0f + i, h - d},
                                 {w / 2.0f - i, h - d}, {d, h / 2.0f - i},     {d, h / 2.0f + i},
                                 {w - d, h / 2.0f - i}, {w - d, h / 2.0f + i}};
        for (EnginePoint& p : points) shot.render2D->drawPoint(&p, &white, s);
    }
    EngineColour box {0, 0, 1, 0.6f};
    EngineRect score {w / 2.0f - 40, 10, 80, 24};
    shot.render2D->drawRect(&score, &box, kEngineRectFilled);
    shot.render2D->drawRect(&score, &white, 0);
    shot.render2D->end2D();
}

void writeFrame(const char* path) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    int w = viewport[2], h = viewport[3];
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    stbi_flip_vertically_on_write(1);
    if (stbi_write_png(path, w, h, 3, pixels.data(), w * 3) == 0) std::fprintf(stderr, "can't write %s\n", path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    unsigned width = 800, height = 600;
    if (argc > 2) std::sscanf(argv[2], "%ux%u", &width, &height);
    void* library = dlopen(VOXLANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "can't load the engine: %s\n", dlerror());
        return 1;
    }
    auto create = reinterpret_cast<CreateEngineFunction>(dlsym(library, "CreateEngine"));
    Shot shot;
    shot.out = argv[1];
    if (create == nullptr || (create(&shot.core, 0, 1) & 0xFF) == 0) return 1;
    EngineWindowParams params;
    params.width = width;
    params.height = height;
    if (!shot.core->initialise(0, "Engine shot", &params, 33, 16)) return 1;
    shot.core->addProcedure(kEngineProcInit, [](void* p) {
        auto* s = static_cast<Shot*>(p);
        EngineSubsystem* render = nullptr;
        s->core->getSubsystem(kEngineSubsystemRender, &render);
        auto* r = engineSubsystemAs<EngineRender>(render);
        EngineColour clear {0.02f, 0.02f, 0.08f, 1};
        r->setClearColour(&clear);
        r->getRender2D(&s->render2D);
    }, &shot);
    shot.core->addProcedure(kEngineProcRender, [](void* p) {
        auto* s = static_cast<Shot*>(p);
        EngineWindowParams size;
        s->core->getWindowParams(&size);
        drawTunnel();
        drawOverlay(*s, static_cast<int>(size.width), static_cast<int>(size.height));
        writeFrame(s->out);
        s->written = true;
        s->core->quit();
    }, &shot);
    shot.core->run();
    dlclose(library);
    return shot.written ? 0 : 1;
}
