// What one frame and one tick of a ride cost. A 1920 x 1080 window with a real OpenGL context
// (Mesa's software renderer under Xvfb), 32 wall rings with every segment blocked, and a
// stand-in engine whose own calls do nothing, so the figures are the game's code plus the
// driver. The game's own share is the same render call with no context current, where every
// OpenGL entry point returns at once.
#include <GL/gl.h>
#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"
#include "game/Game.h"
#include "game/GameProcedures.h"
#include "game/RingPath.h"

// The bench links no audio library: a song that plays on and moves 2000 bytes a tick.
namespace {
uint64_t playPosition = 0;
std::vector<float> playSpectrum(kFftBins, 0.003f);
}  // namespace
uint32_t audioInitDevice(int32_t, uint32_t, uint32_t, void*, const void*) { return 1; }
AudioHandle audioOpenFileStream(uint32_t, const char*, uint64_t, uint64_t, uint32_t) { return 0; }
AudioHandle audioLoadModule(uint32_t, const char*, uint64_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint64_t audioSecondsToBytes(AudioHandle, double) { return 0; }
uint32_t audioIsActive(AudioHandle) { return 1; }
uint32_t audioLevel(AudioHandle) { return 0; }
uint64_t audioPositionBytes(AudioHandle, uint32_t) { return playPosition += 2000; }
int32_t audioFetchFft(AudioHandle, void* buffer, uint32_t) {
    std::copy(playSpectrum.begin(), playSpectrum.end(), static_cast<float*>(buffer));
    return 4096;
}
uint32_t audioFreeStream(AudioHandle) { return 1; }
uint32_t audioPlay(AudioHandle, uint32_t) { return 1; }
uint32_t audioPause(AudioHandle) { return 1; }
uint32_t audioShutdown() { return 1; }
uint32_t audioSetVolume(uint32_t) { return 1; }
float audioLoudness(AudioHandle) { return __builtin_nanf(""); }
uint64_t audioLengthBytes(AudioHandle) { return 0; }
uint32_t audioFingerprint(AudioHandle, char*, uint32_t) { return 0; }

namespace {

class BenchTexture final : public EngineTexture {
public:
    explicit BenchTexture(uint8_t shade) {
        std::vector<uint8_t> pixels(16 * 16 * 4, shade);
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    uint32_t resourceKind() const override { return kKind; }
    GLuint id = 0;
};

class BenchRender3D final : public EngineRender3D {
public:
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
    bool measureText(const char* text, uint32_t* width, uint32_t* height) override {
        *width = 8 * static_cast<uint32_t>(std::char_traits<char>::length(text));
        *height = 16;
        return true;
    }
    bool drawText(int32_t, int32_t, const char*, const EngineColour*, uint32_t, uint32_t) override { return true; }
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
    bool getSubsystem(uint32_t, EngineSubsystem** out) override {
        *out = nullptr;
        return false;
    }
    bool getWindowParams(EngineWindowParams* out) override {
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
    std::string folder = (std::filesystem::temp_directory_path() / "sonorail-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return nullptr;
    std::filesystem::current_path(folder);
    auto game = std::make_unique<CGame>(7, false, "bench.mp3");
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    return game;
}

// 32 wall rings on the winding path, every segment of every ring blocked.
void wallTunnel(CGame& game) {
    TTrekData walls{};
    for (int b = 0; b < kBandCount; ++b) walls.bandValues[b] = 0.01f + 0.0005f * static_cast<float>(b);
    game.trekData = {walls};
    game.trekRings.clear();
    for (uint32_t i = 0; i < 32; ++i) {
        TTrekRing ring{};
        ring.dataRef = 0;
        ring.coarse = i % 4 != 0;
        ring.x = ringPathX(i);
        ring.y = ringPathY(i);
        ring.z = -static_cast<float>(i);
        ring.phase = 0.2f * static_cast<float>(i);
        game.trekRings.push_back(ring);
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> bin(0.0f, 0.05f);
    for (float& f : game.fft) f = bin(random);
    game.bands = CGame::averageBands(game.fft);
}

// Median of `rounds` timings of `batch` calls each, in microseconds per call.
template <class F>
double medianMicros(int rounds, int batch, F&& call) {
    std::vector<double> per;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) call();
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        per.push_back(spent.count() / batch);
    }
    std::nth_element(per.begin(), per.begin() + rounds / 2, per.end());
    return per[rounds / 2];
}

void setUpScene() {
    glViewport(0, 0, 1920, 1080);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double nearPlane = 0.1;
    const double top = nearPlane * std::tan(30.0 * 3.14159265358979323846 / 180.0);
    const double right = top * 1920.0 / 1080.0;
    glFrustum(-right, right, -top, top, nearPlane, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, static_cast<GLfloat>(GL_SPHERE_MAP));
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLfloat>(GL_SPHERE_MAP));
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

}  // namespace

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_ride: no display (%s)\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 1920, 1080, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "bench_ride: no OpenGL context (%s)\n", SDL_GetError());
        return 1;
    }
    setUpScene();
    const GLubyte* name = glGetString(GL_RENDERER);
    const std::string renderer = name != nullptr ? reinterpret_cast<const char*>(name) : "unknown renderer";

    BenchCore core;
    BenchInput input;
    BenchRender3D render3D;
    BenchRender2D render2D;
    BenchFont font;
    BenchTexture surface(200), star(255);
    std::unique_ptr<CGame> ride = idleRide();
    if (ride == nullptr) return 1;
    CGame& game = *ride;
    game.engineCore = &core;
    game.input = &input;
    game.render3D = &render3D;
    game.render2D = &render2D;
    game.font = &font;
    game.texSurface = &surface;
    game.texStar = &star;
    game.combo = 3;
    game.comboColour = 1;
    game.score = 12345;
    wallTunnel(game);

    auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gameRender(&game);
        glFinish();
    };
    auto clearOnly = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
    };
    for (int i = 0; i < 20; ++i) frame();
    const double withDriver = medianMicros(15, 20, frame);
    const double clearing = medianMicros(15, 20, clearOnly);
    game.hitTimer = 30;  // wireframe
    const double wireframe = medianMicros(15, 20, frame);
    game.hitTimer = -1;

    SDL_GL_MakeCurrent(window, nullptr);  // from here every OpenGL call returns at once
    const double ownCode = medianMicros(15, 200, [&] { gameRender(&game); });

    // Ticks: a long song so dataIndex never runs out, with walls and stars coming in.
    std::vector<TTrekData> song(200000);
    for (size_t k = 0; k < song.size(); ++k) {
        for (int b = 0; b < kBandCount; ++b) song[k].bandValues[b] = 0.004f * static_cast<float>((k + b) % 5);
        song[k].level = static_cast<uint32_t>(k * 7919u);
    }
    game.trekData = std::move(song);
    game.chunkBytes = 1455;
    for (TTrekRing& ring : game.trekRings) ring.dataRef = -1;
    const uint32_t serialBefore = game.ringSerial;
    const double tick = medianMicros(15, 5000, [&] { gameProcess(&game); });
    const uint32_t ringsMade = game.ringSerial - serialBefore;

    std::printf("render, 32 wall rings (every segment blocked) + preview ring + overlay, 1920x1080, %s:\n",
                renderer.c_str());
    std::printf("  frame incl. driver (render call + glFinish, clear excluded): %8.3f ms\n",
                (withDriver - clearing) / 1000.0);
    std::printf("  same frame in wireframe (hit):                               %8.3f ms\n",
                (wireframe - clearing) / 1000.0);
    std::printf("  game's own code (no context, GL calls return at once):       %8.3f ms   goal <= 0.5 ms\n",
                ownCode / 1000.0);
    std::printf("  driver's share:                                               %8.3f ms (%.0f%%)\n",
                (withDriver - clearing - ownCode) / 1000.0,
                100.0 * (withDriver - clearing - ownCode) / (withDriver - clearing));
    std::printf("process tick:                                                  %8.3f us   goal <= 50 us\n", tick);
    std::printf("  (%u rings recycled over %d ticks)\n", ringsMade, 15 * 5000);
    benchSummary("render: the game's own code per frame", ownCode <= 500, "<= 0.5 ms",
                 "%.3f ms of a %.2f ms frame (32 wall rings, 1920x1080)", ownCode / 1000.0,
                 (withDriver - clearing) / 1000.0);
    benchSummary("process tick", tick <= 50, "<= 50 us", "%.2f us", tick);

    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
