// The game window and its OpenGL context.
#pragma once

#include <SDL2/SDL.h>

#include <string>

#include "external/Engine.h"

class CEngineWindow {
public:
    ~CEngineWindow() { close(); }

    // Opens the window with a compatibility context; logs why and returns false when it can't.
    bool open(const std::string& caption, const EngineWindowParams& requested);
    // Window, context and the video subsystem: all gone afterwards.
    void close();
    bool isOpen() const { return window != nullptr; }

    void swap();
    // The size actually drawn, refreshed from the window (it may be resized or fullscreen).
    void refreshSize();
    // The record getWindowParams hands out.
    EngineWindowParams params() const { return actual; }
    int width() const { return static_cast<int>(actual.width); }
    int height() const { return static_cast<int>(actual.height); }
    bool multisampled() const { return actual.multisampling > 1; }
    SDL_Window* handle() const { return window; }

private:
    bool createWithSamples(const std::string& caption, const SDL_Rect& place, Uint32 flags, int samples);
    void destroyWindow();
    void chooseSwapInterval(const EngineWindowParams& requested);

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool videoStarted = false;
    EngineWindowParams actual;
};
