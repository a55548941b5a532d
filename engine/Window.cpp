#include "engine/Window.h"

#include <GL/gl.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>

#include "engine/Log.h"

namespace {

constexpr int kMinWidth = 320;
constexpr int kMinHeight = 240;
constexpr int kMaxSamples = 16;

// Mesa's software rasterisers: multisampling there costs about three times the frame.
bool isSoftwareRenderer() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer == nullptr) return false;
    return std::strstr(renderer, "llvmpipe") != nullptr || std::strstr(renderer, "softpipe") != nullptr ||
           std::strstr(renderer, "swrast") != nullptr;
}

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only: Mesa unloads its driver with the last context, and the leak checker
// can then no longer name the driver's own one-off allocations that tests/lsan.supp lists.
void keepDriverMapped() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
#else
void keepDriverMapped() {}
#endif

}  // namespace

bool CEngineWindow::open(const std::string& caption, const EngineWindowParams& requested) {
    if (window != nullptr) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ENGINE_LOG(kLogError, "Can't open the game window: no display could be opened (%s)", SDL_GetError());
        return false;
    }
    // When the X server can't be reached, SDL falls back to a display of its own that shows
    // nothing (offscreen, 1024x768) and the game would run there unseen, at that size. Only a
    // player who asks for such a driver gets it.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const char* driver = SDL_GetCurrentVideoDriver();
    if ((asked == nullptr || *asked == '\0') && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ENGINE_LOG(kLogError, "Can't open the game window: no display could be opened (only SDL's %s driver started)",
                   driver);
        return false;
    }
    videoStarted = true;

    // A windowed game never gets more than the desktop's usable area, nor less than a small
    // but readable window; fullscreen takes the whole desktop at its own resolution.
    // Copies: the record is byte-packed, and std::min and friends take references.
    const uint32_t askedWidth = requested.width;
    const uint32_t askedHeight = requested.height;
    const uint32_t askedSamples = requested.multisampling;
    int width = static_cast<int>(std::clamp<uint32_t>(askedWidth, kMinWidth, 16384));
    int height = static_cast<int>(std::clamp<uint32_t>(askedHeight, kMinHeight, 16384));
    SDL_Rect usable {};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        width = std::min(width, std::max(usable.w, kMinWidth));
        height = std::min(height, std::max(usable.h, kMinHeight));
    }
    if (static_cast<uint32_t>(width) != askedWidth || static_cast<uint32_t>(height) != askedHeight)
        ENGINE_LOG(kLogInfo, "Window size %ux%u clamped to %dx%d", askedWidth, askedHeight, width, height);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= requested.fullscreen != 0 ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE;
    SDL_Rect place {static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), width, height};
    // A fullscreen window starts out covering the whole desktop: where no window manager acts on
    // the fullscreen request (a bare X server, a kiosk), it would otherwise stay at the asked
    // size while SDL reports the desktop's, and the frame would be cut off.
    SDL_Rect desktop {};
    if (requested.fullscreen != 0 && SDL_GetDisplayBounds(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0)
        place = desktop;

    int samples = static_cast<int>(std::min<uint32_t>(askedSamples, kMaxSamples));
    bool made = false;
    // Fewer samples, then none, when the driver refuses: multisampling is a nicety.
    for (int tryingSamples = samples; tryingSamples > 1 && !made; tryingSamples /= 2)
        made = createWithSamples(caption, place, flags, tryingSamples);
    if (made && isSoftwareRenderer()) {
        ENGINE_LOG(kLogInfo, "Software renderer (%s): multisampling left off",
                   reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        destroyWindow();
        made = false;
    }
    if (!made) made = createWithSamples(caption, place, flags, 0);
    if (!made) {
        ENGINE_LOG(kLogError, "Can't open the game window with OpenGL: %s", SDL_GetError());
        close();
        return false;
    }

    keepDriverMapped();
    chooseSwapInterval(requested);
    actual.fullscreen = requested.fullscreen != 0 ? 1 : 0;
    actual.flags = requested.flags;
    SDL_ShowWindow(window);
    refreshSize();
    ENGINE_LOG(kLogInfo, "Window %ux%u%s, OpenGL %s on %s, multisampling %u, vsync %s", actual.width,
               actual.height, actual.fullscreen != 0 ? " fullscreen" : "",
               reinterpret_cast<const char*>(glGetString(GL_VERSION)),
               reinterpret_cast<const char*>(glGetString(GL_RENDERER)), actual.multisampling,
               actual.vSync != 0 ? "on" : "off");
    return true;
}

bool CEngineWindow::createWithSamples(const std::string& caption, const SDL_Rect& place, Uint32 flags,
                                      int samples) {
    SDL_GL_ResetAttributes();
    // The game draws with OpenGL 1.x immediate mode, so a compatibility context it must be.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);

    window = SDL_CreateWindow(caption.c_str(), place.x, place.y, place.w, place.h, flags);
    if (window == nullptr) return false;
    context = SDL_GL_CreateContext(window);
    if (context == nullptr || SDL_GL_MakeCurrent(window, context) != 0) {
        destroyWindow();
        return false;
    }
    int gotSamples = 0;
    if (samples > 1) SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &gotSamples);
    actual.multisampling = gotSamples > 1 ? static_cast<uint32_t>(gotSamples) : 1;
    return true;
}

void CEngineWindow::chooseSwapInterval(const EngineWindowParams& requested) {
    // Tearing is what players notice; a frame rate above the display's is not. So frames wait
    // for the display unless told otherwise, adaptively where the driver can (a late frame is
    // shown at once instead of waiting a whole refresh).
    bool wantSync = (requested.flags & kEngineWindowNoVsync) == 0;
    bool synced = false;
    if (wantSync) synced = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    else SDL_GL_SetSwapInterval(0);
    actual.vSync = synced ? 1 : 0;
}

void CEngineWindow::refreshSize() {
    if (window == nullptr) return;
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    actual.width = static_cast<uint32_t>(std::max(w, 0));
    actual.height = static_cast<uint32_t>(std::max(h, 0));
}

void CEngineWindow::swap() {
    if (window != nullptr) SDL_GL_SwapWindow(window);
}

void CEngineWindow::destroyWindow() {
    if (context != nullptr) {
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
}

void CEngineWindow::close() {
    destroyWindow();
    if (videoStarted) {
        // Only our share of SDL: the audio library may still hold its own.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted = false;
    }
}
