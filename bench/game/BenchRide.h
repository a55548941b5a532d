// What the ride benchmarks share: the audio library's calls answered in place (a song that
// plays on and moves 2000 bytes a tick), a stand-in engine whose own calls do nothing, a ride
// object built where no engine is found, a tunnel of wall rings and the timing. Included by one
// source file of each benchmark program.
#pragma once

#include <GL/gl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/RingPath.h"

namespace {
uint64_t playPosition = 0;
// Every spectrum fetch hands back kFftBins copies of 0.003.
std::vector<float> playSpectrum(kFftBins, 0.003f);
}  // namespace
// These audio entry points sit outside the unnamed namespace, so they have external linkage and
// the game's calls link to them; most return a fixed answer.
uint32_t audioInitDevice(int32_t, uint32_t, uint32_t, void*, const void*) { return 1; }
AudioHandle audioOpenFileStream(uint32_t, const char*, uint64_t, uint64_t, uint32_t) { return 0; }
AudioHandle audioLoadModule(uint32_t, const char*, uint64_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint64_t audioSecondsToBytes(AudioHandle, double) { return 0; }
// Always reported active, so the song never ends.
uint32_t audioIsActive(AudioHandle) { return 1; }
uint32_t audioLevel(AudioHandle) { return 0; }
uint64_t audioPositionBytes(AudioHandle, uint32_t) { return playPosition += 2000; }
// Copies kFftBins floats whatever size is asked, so the buffer must hold at least that many; 4096
// is returned regardless.
int32_t audioFetchFft(AudioHandle, void* buffer, uint32_t) {
    std::copy(playSpectrum.begin(), playSpectrum.end(), static_cast<float*>(buffer));
    return 4096;
}
int32_t audioFetchFftAt(AudioHandle, uint64_t, void* buffer, uint32_t) {
    std::copy(playSpectrum.begin(), playSpectrum.end(), static_cast<float*>(buffer));
    return 4096;
}
uint32_t audioFreeStream(AudioHandle) { return 1; }
uint32_t audioPlay(AudioHandle, uint32_t) { return 1; }
uint32_t audioPause(AudioHandle) { return 1; }
uint32_t audioShutdown() { return 1; }
uint32_t audioSetVolume(uint32_t) { return 1; }
// NaN: no loudness figure.
float audioLoudness(AudioHandle) { return __builtin_nanf(""); }
uint64_t audioLengthBytes(AudioHandle) { return 0; }
uint32_t audioFingerprint(AudioHandle, char*, uint32_t) { return 0; }
uint32_t audioLastError(char*, uint32_t) { return 0; }

namespace {

class BenchTexture final : public EngineTexture {
public:
    // A 16 x 16 RGBA texture with every byte, alpha included, set to shade. GL calls act on the
    // current context, so one must exist, as openBenchWindow provides.
    explicit BenchTexture(uint8_t shade) {
        std::vector<uint8_t> pixels(16 * 16 * 4, shade);
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        // The default minifying filter uses mipmaps, which this texture lacks; without GL_LINEAR
        // it would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    uint32_t resourceKind() const override { return kKind; }
    GLuint id = 0;
};

class BenchRender3D final : public EngineRender3D {
public:
    // Null turns texturing off; anything else is cast to BenchTexture, so only this header's
    // textures may be passed, as plugInto does.
    bool bindTexture(EngineTexture* texture, uint32_t) override {
        if (texture == nullptr) {
            glDisable(GL_TEXTURE_2D);
            return true;
        }
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, static_cast<BenchTexture*>(texture)->id);
        return true;
    }
};

class BenchRender2D final : public EngineRender2D {
public:
    bool begin2D() override { return true; }
    bool end2D() override { return true; }
    bool drawPoint(const EnginePoint*, const EngineColour*, int32_t) override { return true; }
    bool drawRect(const EngineRect*, const EngineColour*, uint32_t) override { return true; }
};

class BenchFont final : public EngineBitmapFont {
public:
    uint32_t resourceKind() const override { return kKind; }
    bool setScale(float) override { return true; }
    // A fixed 8 x 16 cell per character: "1200" measures 32 x 16. text must not be null.
    bool measureText(const char* text, uint32_t* width, uint32_t* height) override {
        *width = 8 * static_cast<uint32_t>(std::char_traits<char>::length(text));
        *height = 16;
        return true;
    }
    bool drawText(int32_t, int32_t, const char*, const EngineColour*, uint32_t, uint32_t) override { return true; }
};

class BenchMesh final : public EngineMesh {
public:
    uint32_t resourceKind() const override { return kKind; }
    bool draw() override { return true; }
};

class BenchInput final : public EngineInput {
public:
    uint32_t subsystemKind() const override { return kKind; }
    bool configure(uint32_t) override { return true; }
    bool isKeyPressed(uint32_t, bool* pressed) override {
        *pressed = false;
        return true;
    }
};

class BenchCore final : public EngineCore {
public:
    bool initialise(uint32_t, const char*, const EngineWindowParams*, uint32_t, uint32_t) override { return true; }
    bool run() override { return true; }
    bool quit() override { return true; }
    bool addProcedure(uint32_t, EngineProcedure, void*) override { return true; }
    // No subsystem is available: null and failure.
    bool getSubsystem(uint32_t, EngineSubsystem** out) override {
        *out = nullptr;
        return false;
    }
    bool getWindowParams(EngineWindowParams* out) override {
        // Matches the 1920 x 1080 window and viewport set up below.
        out->width = 1920;
        out->height = 1080;
        return true;
    }
    bool getWindowHandle(void** out) override {
        *out = nullptr;
        return true;
    }
    bool configureCore(uint32_t) override { return true; }
    bool log(const char*, uint32_t, const char*, uint32_t) override { return true; }
};

// A ride object with its construction values: built in an empty folder, where no engine is
// found, so the constructor returns at once.
std::unique_ptr<CGame> idleRide() {
    const auto previous = std::filesystem::current_path();
    // mkdtemp replaces the trailing XXXXXX in place, which data() allows on a std::string, giving
    // a fresh folder.
    std::string folder = (std::filesystem::temp_directory_path() / "sonorail-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return nullptr;
    // The constructor runs with the empty folder as working directory; the previous directory is
    // restored and the folder removed right after, so later file lookups are unaffected.
    std::filesystem::current_path(folder);
    auto game = std::make_unique<CGame>(7, false, "bench.mp3");
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    return game;
}

// The stand-in engine's pieces, handed to a ride as init would hand it the engine's.
struct TBenchEngine {
    // The game holds only pointers to these pieces, so this object must outlive every use of the
    // game it was plugged into.
    BenchCore core;
    BenchInput input;
    BenchRender3D render3D;
    BenchRender2D render2D;
    BenchFont font;
    BenchMesh mesh;
    // Two uniform textures, shades 200 and 255, built with the struct, so it must be made after
    // the OpenGL context.
    BenchTexture surface{200}, star{255};

    void plugInto(CGame& game, bool withMesh) {
        game.engineCore = &core;
        game.input = &input;
        game.render3D = &render3D;
        game.render2D = &render2D;
        game.font = &font;
        // Without the mesh, meshGlider is left as it was.
        if (withMesh) game.meshGlider = &mesh;
        game.texSurface = &surface;
        game.texStar = &star;
    }
};

// 32 wall rings on the winding path, every segment of every ring blocked.
void wallTunnel(CGame& game) {
    TTrekData walls{};
    // One TTrekData shared by all rings through dataRef 0, its band values rising 0.01, 0.0105,
    // 0.011 and on.
    for (int b = 0; b < kBandCount; ++b) walls.bandValues[b] = 0.01f + 0.0005f * static_cast<float>(b);
    game.trekData = {walls};
    game.trekRings.clear();
    for (uint32_t i = 0; i < 32; ++i) {
        TTrekRing ring{};
        ring.dataRef = 0;
        // Rings 0, 4, 8 and so on are the only ones not coarse.
        ring.coarse = i % 4 != 0;
        ring.x = ringPathX(i);
        ring.y = ringPathY(i);
        // One unit apart going away from the camera, so the 32 rings span z 0 to -31, inside the
        // far plane at 100.
        ring.z = -static_cast<float>(i);
        ring.phase = 0.2f * static_cast<float>(i);
        game.trekRings.push_back(ring);
    }
    // Fixed seed: the same spectrum, each bin under 0.05, on every run; bands are averaged from it
    // afterwards, so fft must be filled first.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> bin(0.0f, 0.05f);
    for (float& f : game.fft) f = bin(random);
    game.bands = CGame::averageBands(game.fft);
}

// Median of `rounds` timings of `batch` calls each, in microseconds per call.
template <class F>
double medianMicros(int rounds, int batch, F&& call) {
    // per holds one microseconds-per-call figure per round; rounds must be at least 1.
    std::vector<double> per;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) call();
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        per.push_back(spent.count() / batch);
    }
    // nth_element only places the middle value: with 5 rounds it is index 2, the third smallest,
    // and with an even count the upper of the two middle values.
    std::nth_element(per.begin(), per.begin() + rounds / 2, per.end());
    return per[rounds / 2];
}

void setUpScene() {
    glViewport(0, 0, 1920, 1080);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double nearPlane = 0.1;
    // tan 30 degrees gives a 60 degree vertical field: top = 0.1 x 0.577 = 0.0577, and right =
    // 0.1026 for the 16:9 window.
    const double top = nearPlane * std::tan(30.0 * 3.14159265358979323846 / 180.0);
    const double right = top * 1920.0 / 1080.0;
    glFrustum(-right, right, -top, top, nearPlane, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    // The blend function and sphere-map generation modes are only set here, not enabled.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, static_cast<GLfloat>(GL_SPHERE_MAP));
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLfloat>(GL_SPHERE_MAP));
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

// A 1920 x 1080 window with a compatibility OpenGL context current, as the engine makes it, and
// the scene's state set up; the reason is on stderr when there is no display or OpenGL.
struct TBenchWindow {
    SDL_Window* window = nullptr;  // null: no display or no OpenGL
    SDL_GLContext context = nullptr;
};

TBenchWindow openBenchWindow(const char* bench) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%s: no display (%s)\n", bench, SDL_GetError());
        return {};
    }
    // A compatibility profile keeps the fixed-function calls setUpScene makes, such as
    // glMatrixMode and glFrustum, available; 24 depth bits back GL_DEPTH_TEST.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1920, 1080, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    // A failed window also ends here, since its context is left null.
    if (context == nullptr) {
        std::fprintf(stderr, "%s: no OpenGL context (%s)\n", bench, SDL_GetError());
        return {};
    }
    // SDL_GL_CreateContext makes the new context current, so setUpScene's state lands on it.
    setUpScene();
    return {window, context};
}

}  // namespace
