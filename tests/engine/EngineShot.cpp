// Draws one frame of a small test game through the built engine and writes it to a PNG, for
// looking at what the engine shows:  engine_shot OUT.png [WIDTHxHEIGHT [PLAYER_ANGLE]]
// Run it under a display (xvfb-run) from the folder that holds data.zip (build/bin) to see the
// game's resources too: stars, the glider at PLAYER_ANGLE degrees (default 270, the bottom of
// the tube) drawn with the ride's transforms, and text.
//   engine_shot --loading OUT.png [WIDTHxHEIGHT]
// shows the loading frame instead, a third done, with the lines the game gives it for a song
// longer than the analysis reads, pause bound to P and a controller in use (docs/loading.png).
//   engine_shot --first-frame OUT.png [WIDTHxHEIGHT]
// shows the frame the window holds while the game's init works, before its first report: the
// lines the game gives before the engine runs (default keys, no controller yet) under the empty bar.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "external/Engine.h"
#include "game/RideTexts.h"

namespace {

// Draws one frame through the engine library loaded at run time and saves it as a PNG. main picks
// a mode, loads the library, finds CreateEngine, and openWindow creates and initialises a core.
// The work is done in procedures registered on the core, each handed a pointer to a Shot. Init
// loads the subsystems and resources into the Shot. The render procedure draws the tunnel, stars,
// glider, point overlay and text, reads the frame back, sets written and calls quit, so run
// returns after a single frame. The loading modes instead capture a frame from an init procedure.
struct Shot {
    EngineCore* core = nullptr;
    EngineRender2D* render2D = nullptr;
    EngineRender3D* render3D = nullptr;
    EngineBitmapFont* font = nullptr;
    EngineMesh* glider = nullptr;
    EngineTexture* surface = nullptr;
    EngineTexture* star = nullptr;
    // Degrees around the tunnel centre. It is used only by drawGlider, and 270 puts the glider
    // below the centre.
    float playerAngle = 270.0f;
    const char* out = nullptr;
    // Set once a frame has been handed to the PNG writer. The program's exit code is 0 only when
    // it is set.
    bool written = false;
};

// The tunnel's centre while the ride starts: every ring on the same spot of the winding path.
const float kCentreX = std::cos(31.0f / 12.0f);
const float kCentreY = std::sin(31.0f / 12.0f);
// Degrees-to-radians factor. For example, 270 * kRadians is about 4.712.
constexpr float kRadians = 3.14159265f / 180.0f;

// Looks up the resource subsystem on every call. If that subsystem is missing or the load fails,
// resource stays null, and that null is what engineResourceAs receives.
template <class T>
T* loadAs(EngineCore* core, const char* path) {
    EngineSubsystem* subsystem = nullptr;
    core->getSubsystem(kEngineSubsystemResources, &subsystem);
    auto* resources = engineSubsystemAs<EngineResourceManager>(subsystem);
    EngineResource* resource = nullptr;
    if (resources != nullptr) resources->load(path, &resource, 0);
    return engineResourceAs<T>(resource);
}

// Four unit quads share one texture and are tinted by glColor3f: colour index 0 gives red, 1 green
// and 2 blue. Each sits 2.2 units from the tunnel centre at its own angle and depth. render3D must
// already have been fetched by init.
void drawStars(Shot& shot) {
    if (shot.star == nullptr) return;
    shot.render3D->bindTexture(shot.star, 0);
    glEnable(GL_BLEND);
    const struct {
        float z, angle;
        int colour;
    } stars[] = {{-20, 200, 2}, {-14, 320, 0}, {-9, 250, 1}, {-6, 100, 0}};
    for (const auto& star : stars) {
        glPushMatrix();
        // For the star at 100 degrees, the offset is about (-0.38, 2.17), added to the centre of
        // roughly (-0.85, 0.53).
        glTranslatef(std::cos(star.angle * kRadians) * 2.2f + kCentreX, std::sin(star.angle * kRadians) * 2.2f + kCentreY,
                     star.z);
        // Turns the quad by its own angle, so each star is rotated to match where it sits on the
        // ring.
        glRotatef(star.angle, 0, 0, 1);
        glColor3f(star.colour == 0 ? 1.0f : 0.0f, star.colour == 1 ? 1.0f : 0.0f, star.colour == 2 ? 1.0f : 0.0f);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex3f(-0.5f, -0.5f, 0);
        glTexCoord2f(1, 0);
        glVertex3f(0.5f, -0.5f, 0);
        glTexCoord2f(1, 1);
        glVertex3f(0.5f, 0.5f, 0);
        glTexCoord2f(0, 1);
        glVertex3f(-0.5f, 0.5f, 0);
        glEnd();
        glPopMatrix();
    }
    glDisable(GL_BLEND);
}

// The glider exactly as the ride places it.
void drawGlider(Shot& shot) {
    if (shot.glider == nullptr) return;
    glPushMatrix();
    // Texture coordinates for the glider come from the sphere-map generation set up in init. That
    // generation is switched on only here and off again before the pop.
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glColor4f(1, 1, 1, 1);
    shot.render3D->bindTexture(shot.surface, 0);
    // At 270 degrees, cos is 0 and sin is -1, so the glider sits 2.75 units straight below the
    // centre, 3.5 units into the screen.
    float p = shot.playerAngle * kRadians;
    glTranslatef(std::cos(p) * 2.75f + kCentreX, std::sin(p) * 2.75f + kCentreY, -3.5f);
    glRotatef(90, 0, 0, 1);
    glRotatef(180, 1, 0, 0);
    glRotatef(90, 0, 1, 0);
    // The last rotation is applied to the mesh first. It follows the player angle: at 270 it is a
    // full 360-degree turn.
    glRotatef(shot.playerAngle + 90, 1, 0, 0);
    shot.glider->draw();
    // Leaves no texture bound for whatever is drawn after the glider.
    shot.render3D->bindTexture(nullptr, 0);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glPopMatrix();
}

// Must run between begin2D and end2D, which main does around this call. The centred helper puts x
// at (w - width) / 2, so 100 pixels of text in an 800-wide frame starts at 350. It returns the
// text height so lines can be stacked.
void drawText(Shot& shot, int w, int h) {
    if (shot.font == nullptr) return;
    auto centred = [&](const char* text, int y, EngineColour colour) {
        uint32_t tw = 0, th = 0;
        shot.font->measureText(text, &tw, &th);
        shot.font->drawText((w - static_cast<int>(tw)) / 2, y, text, &colour, 0, 0);
        return static_cast<int>(th);
    };
    centred("1250", 10, {0, 0, 1, 1});
    // The scale is raised only for the multiplier and set back to 1 before the other lines, which
    // are measured and drawn at normal size.
    shot.font->setScale(4);
    uint32_t tw = 0, th = 0;
    shot.font->measureText("x3", &tw, &th);
    EngineColour green {0, 1, 0, 200 / 255.0f};
    // This line sits a quarter of the free height down. With h 600 and th 40 that is 140.
    shot.font->drawText((w - static_cast<int>(tw)) / 2, (h - static_cast<int>(th)) / 4, "x3", &green, 0, 0);
    shot.font->setScale(1);
    // The pause block starts 20 pixels above the middle, and each following line is one text
    // height lower.
    int th1 = centred("PAUSE", h / 2 - 20, {1, 1, 1, 1});
    centred("Press \"Enter\" to quit.", h / 2 - 20 + th1, {1, 1, 1, 1});
    centred("Press \"Space\" to continue.", h / 2 - 20 + 2 * th1, {1, 1, 1, 1});
    centred("Stand-in for what the font lacks: \xE2\x82\xAC \xE2\x99\xAA", h - 40, {1, 0.8f, 0.3f, 1});
}

// Draws 32 rings at depths 0 to -31 around the centre, untextured. Every fourth ring has 40
// segments of 9 degrees each, closing the circle. The other rings have 20 segments on every second
// 9-degree slot, leaving gaps.
void drawTunnel() {
    for (int ring = 0; ring < 32; ++ring) {
        glPushMatrix();
        glTranslatef(kCentreX, kCentreY, -static_cast<float>(ring));
        int count = ring % 4 == 0 ? 40 : 20;
        int step = ring % 4 == 0 ? 1 : 2;
        for (int i = 0; i < count; ++i) {
            float a0 = (i * step) * 9.0f * 3.14159265f / 180.0f;
            float a1 = (i * step + 1) * 9.0f * 3.14159265f / 180.0f;
            // h varies between 0.002 and 0.008, so r = 3 - 75h lies between 2.85 and 2.4.
            float h = 0.002f + 0.006f * (0.5f + 0.5f * std::sin(i * 0.7f + ring));
            float r = 3.0f - 75.0f * h;
            // Each segment gets its own GL_QUADS block. The white band at radius 3 is 0.5 units
            // deep, and on rings where ring % 3 == 1 a second, coloured flat quad reaches inward
            // from radius 3 to r.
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

// Scatters white points of shrinking size along four lines through the middle of the frame. Each i
// gives eight points, mirrored left-right, top-bottom and across the two axes.
void drawOverlay(Shot& shot, int w, int h) {
    shot.render2D->begin2D();
    EngineColour white {1, 1, 1, 1};
    // At i = 0, f is 0.06, so the size is 3 and the points sit 120 pixels in from each edge. As f
    // falls, points move toward the edges, and the size becomes 0 once f drops below 0.02.
    for (int i = 0; i < 1024; ++i) {
        float f = 0.06f / (1.0f + i * 0.03f) * (1.0f + 0.6f * std::sin(i * 0.21f));
        int s = static_cast<int>(f * 50);
        float d = f * 2000;
        EnginePoint points[8] = {{w / 2.0f + i, d},     {w / 2.0f - i, d},     {w / 2.0f + i, h - d},
                                 {w / 2.0f - i, h - d}, {d, h / 2.0f - i},     {d, h / 2.0f + i},
                                 {w - d, h / 2.0f - i}, {w - d, h / 2.0f + i}};
        for (EnginePoint& p : points) shot.render2D->drawPoint(&p, &white, s);
    }
    shot.render2D->end2D();
}

// The size comes from the GL viewport, not the window.
void writeFrame(const char* path, GLenum buffer = GL_BACK) {
    glReadBuffer(buffer);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    int w = viewport[2], h = viewport[3];
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    // Waits for all drawing to finish so the read sees the complete frame.
    glFinish();
    // Rows are packed with no padding to match the w * 3 stride given to stb. At the default
    // alignment of 4, a width of 801 would pad each 2403-byte row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // GL returns rows bottom first, so the flip makes the PNG top first. The setting is global to
    // stb, which is why writeWindow sets it back.
    stbi_flip_vertically_on_write(1);
    if (stbi_write_png(path, w, h, 3, pixels.data(), w * 3) == 0) std::fprintf(stderr, "can't write %s\n", path);
}

// A core of the engine with its window open at that size, as the game's ride asks for it.
bool openWindow(Shot& shot, CreateEngineFunction create, unsigned width, unsigned height) {
    // A result whose low byte is 0 counts as failure. Version 1 is the one asked for here.
    if (create == nullptr || (create(&shot.core, 0, 1) & 0xFF) == 0) return false;
    EngineWindowParams params;
    params.width = width;
    params.height = height;
    return shot.core->initialise(0, "Engine shot", &params, 33, 16);
}

// The loading frame as a ride shows it; read from the front buffer, where the frame went.
int loadingShot(const char* out, unsigned width, unsigned height, CreateEngineFunction create) {
    // The init procedure draws the loading frame with the progress subsystem at 0.33 and reads the
    // back buffer. If that subsystem is missing, nothing is written and the result is 1.
    Shot shot;
    shot.out = out;
    if (!openWindow(shot, create, width, height)) return 1;
    shot.core->addProcedure(kEngineProcInit, [](void* p) {
        auto* s = static_cast<Shot*>(p);
        EngineSubsystem* found = nullptr;
        s->core->getSubsystem(kEngineSubsystemProgress, &found);
        auto* progress = engineSubsystemAs<EngineProgress>(found);
        if (progress == nullptr) return;
        TRideControls controls;
        // Binds pause to 0x19, which the existing comment names as P, while the other keys keep
        // their defaults.
        controls.keys[kActionPause] = 0x19;  // P
        std::string lines;
        // Joins the lines with newlines and puts none before the first.
        for (const std::string& line : loadingTexts(controls, true, true)) lines += (lines.empty() ? "" : "\n") + line;
        progress->setProgressLines(lines.c_str());
        bool cancel = false;
        progress->showProgress(0.33f, &cancel);
        writeFrame(s->out, GL_BACK);
        s->written = true;
        s->core->quit();
    }, &shot);
    shot.core->run();
    return shot.written ? 0 : 1;
}

// What the X server shows of the window, as a PNG: the first frame, swapped already, is no
// longer in any buffer OpenGL would read back.
bool writeWindow(const char* path, EngineCore* core) {
    // OpenGL cannot read this frame back, so it is fetched from the X server. That works only when
    // SDL reports an X11 window.
    void* handle = nullptr;
    if (!core->getWindowHandle(&handle) || handle == nullptr) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(handle), &info) || info.subsystem != SDL_SYSWM_X11) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(static_cast<SDL_Window*>(handle), &w, &h);
    Display* display = info.info.x11.display;
    // Flushes the request queue and waits, so the server has handled the drawing before the image
    // is fetched.
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, w, h, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            unsigned char* out = &pixels[(static_cast<size_t>(y) * w + x) * 3];
            // Takes red, green and blue from bits 16 to 23, 8 to 15 and 0 to 7 of each pixel.
            out[0] = (p >> 16) & 0xFF;
            out[1] = (p >> 8) & 0xFF;
            out[2] = p & 0xFF;
        }
    XDestroyImage(image);
    // X rows already run top first, and this also undoes the flip that writeFrame may have turned
    // on.
    stbi_flip_vertically_on_write(0);
    return stbi_write_png(path, w, h, 3, pixels.data(), w * 3) != 0;
}

// The first frame of a run, as the window shows it while init works.
int firstFrameShot(const char* out, unsigned width, unsigned height, CreateEngineFunction create) {
    // The lines are set before run, unlike loadingShot. The init procedure captures at once,
    // before any progress report, so the image is what the window shows before init does anything.
    Shot shot;
    shot.out = out;
    if (!openWindow(shot, create, width, height)) return 1;
    EngineSubsystem* found = nullptr;
    shot.core->getSubsystem(kEngineSubsystemProgress, &found);
    auto* progress = engineSubsystemAs<EngineProgress>(found);
    if (progress == nullptr) return 1;
    std::string lines;
    for (const std::string& line : loadingTexts(TRideControls {}, false, false))
        lines += (lines.empty() ? "" : "\n") + line;
    progress->setProgressLines(lines.c_str());
    shot.core->addProcedure(kEngineProcInit, [](void* p) {
        auto* s = static_cast<Shot*>(p);
        s->written = writeWindow(s->out, s->core);
        s->core->quit();
    }, &shot);
    shot.core->run();
    return shot.written ? 0 : 1;
}

}  // namespace

// Usage: an optional mode flag, then OUT.png, WIDTHxHEIGHT and, in the default mode only,
// PLAYER_ANGLE.
int main(int argc, char** argv) {
    const bool loading = argc > 1 && std::string(argv[1]) == "--loading";
    const bool firstFrame = argc > 1 && std::string(argv[1]) == "--first-frame";
    if (loading || firstFrame) {
        // Drops the flag so that argv[1] is the output path in every mode.
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [--loading | --first-frame] OUT.png [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    unsigned width = 800, height = 600;
    // Reads a size such as 1024x768. If the text does not match, the 800x600 defaults stay.
    if (argc > 2) std::sscanf(argv[2], "%ux%u", &width, &height);
    float playerAngle = argc > 3 ? std::strtof(argv[3], nullptr) : 270.0f;
    void* library = dlopen(VOXLANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "can't load the engine: %s\n", dlerror());
        return 1;
    }
    auto create = reinterpret_cast<CreateEngineFunction>(dlsym(library, "CreateEngine"));
    if (loading || firstFrame) {
        // Both modes share a signature, so the function is chosen by the flag and the library is
        // closed after it returns.
        const int result = (firstFrame ? firstFrameShot : loadingShot)(argv[1], width, height, create);
        dlclose(library);
        return result;
    }
    Shot shot;
    shot.out = argv[1];
    shot.playerAngle = playerAngle;
    if (!openWindow(shot, create, width, height)) return 1;
    // Loads the resources from data.zip relative to the working folder. Any that fail stay null,
    // and the draw functions skip them. The sphere-map generation set here is what drawGlider
    // switches on.
    shot.core->addProcedure(kEngineProcInit, [](void* p) {
        auto* s = static_cast<Shot*>(p);
        EngineSubsystem* render = nullptr;
        s->core->getSubsystem(kEngineSubsystemRender, &render);
        auto* r = engineSubsystemAs<EngineRender>(render);
        EngineColour clear {0.02f, 0.02f, 0.08f, 1};
        r->setClearColour(&clear);
        r->getRender2D(&s->render2D);
        r->getRender3D(&s->render3D);
        s->font = loadAs<EngineBitmapFont>(s->core, "data.zip|Tahoma.dft");
        s->glider = loadAs<EngineMesh>(s->core, "data.zip|glider.dmd");
        s->surface = loadAs<EngineTexture>(s->core, "data.zip|surface.bmp");
        s->star = loadAs<EngineTexture>(s->core, "data.zip|star.png");
        glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    }, &shot);
    // Draws the 3D scene first, then the 2D overlay and text. It reads the back buffer before any
    // swap and quits, so only this one frame is drawn.
    shot.core->addProcedure(kEngineProcRender, [](void* p) {
        auto* s = static_cast<Shot*>(p);
        EngineWindowParams size;
        s->core->getWindowParams(&size);
        drawTunnel();
        drawStars(*s);
        drawGlider(*s);
        drawOverlay(*s, static_cast<int>(size.width), static_cast<int>(size.height));
        s->render2D->begin2D();
        drawText(*s, static_cast<int>(size.width), static_cast<int>(size.height));
        s->render2D->end2D();
        writeFrame(s->out);
        s->written = true;
        s->core->quit();
    }, &shot);
    shot.core->run();
    dlclose(library);
    return shot.written ? 0 : 1;
}
