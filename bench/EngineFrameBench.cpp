// Frame cost of the engine itself: the same frames drawn through the engine and by a bare
// SDL2 + OpenGL program in the same run, with vsync off, at two window sizes; then what the
// overlay's texts cost in the game's own font.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/BenchSummary.h"
#include "external/Engine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames in the first 0.3 s of each run are not counted, which keeps window creation and
// first-frame work out of the figure.
constexpr double kWarmUpSeconds = 0.3;
constexpr double kMeasureSeconds = 2.0;
// Each case runs three times on each side, and main takes the median.
constexpr int kRounds = 3;
constexpr float kPi = 3.14159265f;

// Filled once by makeSpectrum before any run. drawRings and spectrumDots both read it, so the
// engine and the bare program draw the same frame.
float spectrum[1024];

// Example: bin 0 gets 0.08, and values fall roughly as 1/(1 + 0.02 i), wobbling by up to half
// either way.
void makeSpectrum() {
    // Loud lows falling off towards the highs, so the dots come in every size the game uses.
    for (int i = 0; i < 1024; ++i)
        spectrum[i] = 0.08f / (1.0f + i * 0.02f) * (1.0f + 0.5f * std::sin(i * 0.37f));
}

// The game's worst tunnel: 33 rings of 40 segments, each segment its own glBegin/glEnd with a
// tube quad and a wall-block quad, corners computed with sine and cosine as the game does.
void drawRings() {
    for (int ring = 0; ring < 33; ++ring) {
        // Each ring sits one unit deeper than the last and is shifted around a small circle by its
        // index over 12.
        float z = ring == 32 ? -32.0f : -static_cast<float>(ring);
        glPushMatrix();
        glTranslatef(std::cos(ring / 12.0f), std::sin(ring / 12.0f), z);
        for (int i = 0; i < 40; ++i) {
            // Each segment reads its own bin, (ring × 7 + i) mod 1024, so neighbouring rings
            // differ.
            float v = spectrum[(ring * 7 + i) % 1024];
            // 40 segments of 9 degrees close the circle.
            float a0 = i * 9.0f * kPi / 180.0f;
            float a1 = (i + 1) * 9.0f * kPi / 180.0f;
            // The value is capped at 0.035, so the inner radius stays between 0.375 and 3; v =
            // 0.01 gives r = 2.25.
            float r = 3.0f - 75.0f * std::min(v, 0.035f);
            // The first quad is the tube wall, from z +0.25 to -0.25 at radius 3. The second is a
            // flat block at z 0, from radius 3 inward to r.
            glBegin(GL_QUADS);
            glColor3f(1.0f, 1.0f, 1.0f);
            glVertex3f(3 * std::cos(a0), 3 * std::sin(a0), 0.25f);
            glVertex3f(3 * std::cos(a1), 3 * std::sin(a1), 0.25f);
            glVertex3f(3 * std::cos(a1), 3 * std::sin(a1), -0.25f);
            glVertex3f(3 * std::cos(a0), 3 * std::sin(a0), -0.25f);
            glColor3f(std::fabs(std::sin(v * 1000)), std::fabs(std::cos(v * 1000)), 0.5f);
            glVertex3f(3 * std::cos(a0), 3 * std::sin(a0), 0.0f);
            glVertex3f(3 * std::cos(a1), 3 * std::sin(a1), 0.0f);
            glVertex3f(r * std::cos(a1), r * std::sin(a1), 0.0f);
            glVertex3f(r * std::cos(a0), r * std::sin(a0), 0.0f);
            glEnd();
        }
        glPopMatrix();
    }
}

struct Dot {
    float x, y;
    int size;
};

// The overlay's 8192 spectrum dots, mirrored on the four edges.
std::vector<Dot> spectrumDots(int w, int h) {
    std::vector<Dot> dots;
    dots.reserve(8192);
    for (int i = 0; i < 1024; ++i) {
        float f = spectrum[i];
        // Example: f = 0.08 gives size 4 and an offset of 160 pixels from the edge; values under
        // 0.02 give size 0.
        int s = static_cast<int>(f * 5000 * 0.01f);
        float d = f * 2000;
        float fw = static_cast<float>(w), fh = static_cast<float>(h);
        float cx = static_cast<float>(w / 2), cy = static_cast<float>(h / 2);
        // Eight copies per bin: i pixels either side of the centre of each of the four edges, each
        // d pixels in from its edge.
        Dot edge[8] = {{cx + i, d, s},      {cx - i, d, s},      {cx + i, fh - d, s}, {cx - i, fh - d, s},
                       {d, cy - i, s},      {d, cy + i, s},      {fw - d, cy - i, s}, {fw - d, cy + i, s}};
        dots.insert(dots.end(), std::begin(edge), std::end(edge));
    }
    return dots;
}

const EngineRect kRects[] = {{0, 0, 4000, 4000}, {100, 100, 300, 40}, {500, 300, 200, 200}};
const EngineColour kRectColours[] = {{1, 0, 0, 0.1f}, {0, 0, 1, 0.5f}, {1, 1, 1, 0.3f}};

struct Measure {
    int frames = 0;
    Clock::time_point start;
    Clock::time_point end;
    bool counting = false;
    // Warm-up is timed from construction, so in runEngine it also covers the engine's own
    // start-up.
    Clock::time_point begun = Clock::now();

    // Counts a frame; true once the measuring time is over.
    bool frame() {
        Clock::time_point now = Clock::now();
        if (!counting) {
            // Warm-up frames are dropped, and the first frame after them only sets start, so
            // frames counts the intervals after start.
            if (std::chrono::duration<double>(now - begun).count() < kWarmUpSeconds) return false;
            counting = true;
            start = now;
            return false;
        }
        ++frames;
        end = now;
        return std::chrono::duration<double>(now - start).count() >= kMeasureSeconds;
    }
    double msPerFrame() const {
        // Returns 0 when nothing was counted, and main reads that as a failed run.
        return frames == 0 ? 0.0 : std::chrono::duration<double, std::milli>(end - start).count() / frames;
    }
};

// --- through the engine --------------------------------------------------------------------

struct EngineRun {
    EngineCore* core = nullptr;
    EngineRender2D* render2D = nullptr;
    bool worst = false;
    std::vector<Dot> dots;
    Measure measure;
};

double runEngine(CreateEngineFunction create, int w, int h, bool worst) {
    EngineRun run;
    run.worst = worst;
    // The low byte of create's result is treated as the success flag.
    if ((create(&run.core, 0, 1) & 0xFF) == 0) return 0.0;
    EngineWindowParams params;
    params.width = static_cast<uint32_t>(w);
    params.height = static_cast<uint32_t>(h);
    params.flags = kEngineWindowNoVsync;
    if (!run.core->initialise(0, "Engine frame bench", &params, 33, 0)) return 0.0;
    // Captureless lambdas receive &run as their argument; run stays alive because core->run()
    // blocks until quit.
    run.core->addProcedure(kEngineProcInit, [](void* p) {
        auto* r = static_cast<EngineRun*>(p);
        EngineSubsystem* render = nullptr;
        r->core->getSubsystem(kEngineSubsystemRender, &render);
        engineSubsystemAs<EngineRender>(render)->getRender2D(&r->render2D);
        EngineWindowParams size;
        r->core->getWindowParams(&size);
        // Dots are placed for the size the window reports, not the size asked for.
        r->dots = spectrumDots(static_cast<int>(size.width), static_cast<int>(size.height));
    }, &run);
    run.core->addProcedure(kEngineProcProcess, [](void*) {}, &run);
    run.core->addProcedure(kEngineProcRender, [](void* p) {
        auto* r = static_cast<EngineRun*>(p);
        // The empty case draws nothing itself, so only the engine's own frame work is measured.
        if (r->worst) {
            drawRings();
            r->render2D->begin2D();
            for (size_t i = 0; i < std::size(kRects); ++i) r->render2D->drawRect(&kRects[i], &kRectColours[i], 1);
            const EngineColour white {1, 1, 1, 1};
            for (const Dot& dot : r->dots) {
                EnginePoint point {dot.x, dot.y};
                r->render2D->drawPoint(&point, &white, dot.size);
            }
            r->render2D->end2D();
        }
        // Quits after the frame that ends the measuring time.
        if (r->measure.frame()) r->core->quit();
    }, &run);
    run.core->run();
    return run.measure.msPerFrame();
}

// --- the bare program ----------------------------------------------------------------------

double runBare(int w, int h, bool worst) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0.0;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The context is requested as compatibility-profile GL with depth and double buffering, so the
    // fixed-function calls below work.
    SDL_Window* window = SDL_CreateWindow("Bare frame bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                          SDL_WINDOW_OPENGL);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0.0;
    }
    // Vsync off, matching kEngineWindowNoVsync on the engine side.
    SDL_GL_SetSwapInterval(0);
    std::vector<Dot> dots = spectrumDots(w, h);
    Measure measure;
    for (bool done = false; !done;) {
        SDL_Event event;
        // Events are drained each frame and otherwise ignored.
        while (SDL_PollEvent(&event) != 0) {}
        // Viewport, clear, projection and depth state are set anew every frame, so that state work
        // is part of each measured frame.
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The frustum keeps the window's aspect: at 1920x1080 the right edge is 0.1 × 1920 / 1080
        // ≈ 0.178.
        double top = 0.1, right = top * w / h;
        glFrustum(-right, right, -top, top, 0.1, 64.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (worst) {
            drawRings();
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glLoadIdentity();
            // Pixel coordinates with the origin at the top left and y pointing down, for the
            // rectangles and dots.
            glOrtho(0, w, h, 0, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            glDisable(GL_DEPTH_TEST);
            glEnable(GL_BLEND);
            for (size_t i = 0; i < std::size(kRects); ++i) {
                const EngineRect& r = kRects[i];
                const EngineColour& c = kRectColours[i];
                glColor4f(c.red, c.green, c.blue, c.alpha);
                glBegin(GL_QUADS);
                glVertex2f(r.left, r.top);
                glVertex2f(r.left + r.width, r.top);
                glVertex2f(r.left + r.width, r.top + r.height);
                glVertex2f(r.left, r.top + r.height);
                glEnd();
            }
            for (const Dot& dot : dots) {
                // Dots of size 0 or less are skipped here.
                if (dot.size <= 0) continue;
                glPointSize(static_cast<float>(dot.size));
                glBegin(GL_POINTS);
                glColor4f(1, 1, 1, 1);
                // The half-pixel offset puts each point on a pixel centre.
                glVertex2f(dot.x + 0.5f, dot.y + 0.5f);
                glEnd();
            }
            glDisable(GL_BLEND);
            glEnable(GL_DEPTH_TEST);
            glMatrixMode(GL_PROJECTION);
            // These pops undo the pushes, so the matrix stacks do not grow from frame to frame.
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
            glPopMatrix();
        }
        SDL_GL_SwapWindow(window);
        done = measure.frame();
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return measure.msPerFrame();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // Takes its copy by value and sorts it; for even counts it picks the upper middle. values must
    // not be empty, and runTexts checks that before calling.
    return values[values.size() / 2];
}

// --- the overlay's texts -------------------------------------------------------------------

constexpr int kTextWarmUpFrames = 10;
// 60 frames are timed after 10 warm-up frames.
constexpr int kTextFrames = 60;
constexpr int kTextRepeats = 20;  // each frame draws the texts this often, so the time is well above the clock's grain

// The most text the overlay draws in one frame, placed as it places it: paused right after a
// hit with a combo running.
void drawOverlayTexts(EngineBitmapFont* font, int w, int h) {
    auto centred = [&](const char* text, int y, const EngineColour& colour) {
        uint32_t tw = 0, th = 0;
        font->measureText(text, &tw, &th);
        font->drawText((w - static_cast<int>(tw)) / 2, y, text, &colour, 0, 0);
    };
    const EngineColour white {1, 1, 1, 1};
    centred("-1250", 10, {0, 0, 1, 1});
    // Scales 4 and 3 are used for the middle texts, and the final setScale(1) leaves the font at 1
    // for the next repeat's first text.
    font->setScale(4);
    centred("x12", h / 4 - 40, {0, 1, 0, 200 / 255.0f});
    font->setScale(3);
    centred("-100", h / 2 - 60, {1, 0, 0, 140 / 255.0f});
    font->setScale(1);
    centred("PAUSE", h / 2 - 21, white);
    centred("Press \"Enter\" to quit.", h / 2, white);
    centred("Press \"Space\" to continue.", h / 2 + 21, white);
}

struct TextRun {
    EngineCore* core = nullptr;
    EngineRender2D* render2D = nullptr;
    EngineBitmapFont* font = nullptr;
    int w = 0, h = 0;
    int frame = 0;
    std::vector<double> msPerFrame;
};

// Milliseconds the six texts take per frame through the engine (median over the frames), the
// GL pipeline drained before and after so that the rasteriser's work is counted; 0 without a
// window or a font.
double runTexts(CreateEngineFunction create, int w, int h) {
    TextRun run;
    if ((create(&run.core, 0, 1) & 0xFF) == 0) return 0.0;
    EngineWindowParams params;
    params.width = static_cast<uint32_t>(w);
    params.height = static_cast<uint32_t>(h);
    params.flags = kEngineWindowNoVsync;
    if (!run.core->initialise(0, "Text cost bench", &params, 33, 0)) return 0.0;
    run.core->addProcedure(kEngineProcInit, [](void* p) {
        auto* r = static_cast<TextRun*>(p);
        EngineSubsystem* render = nullptr;
        r->core->getSubsystem(kEngineSubsystemRender, &render);
        engineSubsystemAs<EngineRender>(render)->getRender2D(&r->render2D);
        EngineSubsystem* resources = nullptr;
        r->core->getSubsystem(kEngineSubsystemResources, &resources);
        EngineResource* font = nullptr;
        engineSubsystemAs<EngineResourceManager>(resources)->load(DATA_PACK "|Tahoma.dft", &font, 0);
        r->font = engineResourceAs<EngineBitmapFont>(font);
        EngineWindowParams size;
        r->core->getWindowParams(&size);
        r->w = static_cast<int>(size.width);
        r->h = static_cast<int>(size.height);
    }, &run);
    run.core->addProcedure(kEngineProcProcess, [](void*) {}, &run);
    run.core->addProcedure(kEngineProcRender, [](void* p) {
        auto* r = static_cast<TextRun*>(p);
        // frame is post-incremented, so frames 1 to 70 draw, the 71st call quits, and frames 11 to
        // 70 are recorded: exactly kTextFrames samples. Without a font the first call quits,
        // giving 0.
        if (r->font == nullptr || r->frame++ >= kTextWarmUpFrames + kTextFrames) {
            r->core->quit();
            return;
        }
        r->render2D->begin2D();
        // The first drain keeps work queued by begin2D and by earlier frames out of the timed
        // span.
        glFinish();
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kTextRepeats; ++i) drawOverlayTexts(r->font, r->w, r->h);
        glFinish();
        // Divided by the repeats, so each figure is one frame's worth of the six texts.
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kTextRepeats;
        r->render2D->end2D();
        if (r->frame > kTextWarmUpFrames) r->msPerFrame.push_back(ms);
    }, &run);
    run.core->run();
    return run.msPerFrame.empty() ? 0.0 : median(run.msPerFrame);
}

}  // namespace

int main() {
    // RTLD_NOW resolves all of the library's symbols at load, so a missing one fails here rather
    // than mid-run.
    void* library = dlopen(VOXLANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "can't load the engine: %s\n", dlerror());
        return 1;
    }
    auto create = reinterpret_cast<CreateEngineFunction>(dlsym(library, "CreateEngine"));
    if (create == nullptr) return 1;
    // Must come before every run, since all of them read the spectrum.
    makeSpectrum();

    struct Case {
        int w, h;
        bool worst;
    };
    // Each size is measured once empty and once with the worst frame.
    const Case cases[] = {{1024, 768, false}, {1024, 768, true}, {1920, 1080, false}, {1920, 1080, true}};
    std::printf("Engine frame cost: vsync off, median of %d runs of %.0f s each, engine and bare program "
                "alternating\n", kRounds, kMeasureSeconds);
    double engineTotal = 0.0, bareTotal = 0.0, worstFullHd = 0.0;
    bool failed = false;
    for (const Case& c : cases) {
        std::vector<double> engine, bare;
        for (int round = 0; round < kRounds; ++round) {
            // Engine and bare runs alternate within each round, so a change in machine load during
            // a case falls on both.
            engine.push_back(runEngine(create, c.w, c.h, c.worst));
            bare.push_back(runBare(c.w, c.h, c.worst));
        }
        double e = median(engine), b = median(bare);
        // A zero from either side means a window or the engine could not start. The case is
        // reported, and the program exits 1 before any summary rows.
        if (e <= 0.0 || b <= 0.0) {
            std::printf("  %dx%d %-10s: could not open a window\n", c.w, c.h, c.worst ? "worst case" : "empty");
            failed = true;
            continue;
        }
        engineTotal += e;
        // These are sums of median frame times, so the slower cases weigh most in the ratio; 5.5
        // ms against 5.0 ms gives 1.10, which just meets the goal.
        bareTotal += b;
        // Frames per second for the full-HD worst case, from its median frame time.
        if (c.worst && c.w == 1920) worstFullHd = 1000.0 / e;
        std::printf("  %dx%d %-10s: engine %7.1f fps (%6.2f ms)   bare %7.1f fps (%6.2f ms)   ratio %.3f\n", c.w, c.h,
                    c.worst ? "worst case" : "empty", 1000.0 / e, e, 1000.0 / b, b, e / b);
    }
    if (failed) return 1;
    std::printf("worst case at 1920x1080 through the engine: %.1f fps (goal: 30 or more)\n", worstFullHd);
    std::printf("engine/bare frame-time ratio: %.3f (goal: 1.10 or less)\n", engineTotal / bareTotal);
    const double textMs = runTexts(create, 1024, 768);
    if (textMs <= 0.0) {
        std::printf("overlay texts: no figure (no window, or no font in %s)\n", DATA_PACK);
        // A missing text figure still lets the frame summaries print, but the exit code becomes 1.
        failed = true;
    } else {
        std::printf("overlay texts (the six of a paused frame after a hit, 1024x768): %.3f ms per frame "
                    "(goal: 2 or less)\n", textMs);
    }
    benchSummary("engine/bare frame-time ratio", engineTotal / bareTotal <= 1.10, "<= 1.10", "%.3f",
                 engineTotal / bareTotal);
    benchSummary("worst-case frame at 1920x1080 through the engine", worstFullHd >= 30, ">= 30 fps", "%.1f fps",
                 worstFullHd);
    // There is no summary row for the texts when there was no figure.
    if (textMs > 0.0)
        benchSummary("overlay texts per frame", textMs <= 2.0, "<= 2 ms", "%.3f ms", textMs);
    // Closed only after every engine instance has finished running.
    dlclose(library);
    return failed ? 1 : 0;
}
