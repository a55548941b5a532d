// The render subsystem: the frame's clear and 3D state, texture binding and 2D drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "external/Engine.h"

class CEngineRender3D final : public EngineRender3D {
public:
    bool bindTexture(EngineTexture* texture, uint32_t layer) override;
};

class CEngineRender2D final : public EngineRender2D {
public:
    bool begin2D() override;
    bool end2D() override;
    bool drawPoint(const EnginePoint* point, const EngineColour* colour, int32_t size) override;
    bool drawRect(const EngineRect* rect, const EngineColour* colour, uint32_t flags) override;

    void setViewport(int width, int height);
    // A render procedure that forgot end2D must not leave its state stacks to the next frame.
    bool closeIfOpen();
    bool active() const { return in2D; }

private:
    int viewportWidth = 1;
    int viewportHeight = 1;
    bool in2D = false;
    int32_t pointSize = -1;  // glPointSize already in force inside this 2D block
};

class CEngineRender final : public EngineRender {
public:
    uint32_t subsystemKind() const override { return kKind; }
    bool setClearColour(const EngineColour* colour) override;
    bool getRender2D(EngineRender2D** out) override;
    bool getRender3D(EngineRender3D** out) override;

    // Clears the frame and sets the 3D state the render procedure draws in.
    void beginFrame(int width, int height, bool multisampled);
    // Ends a 2D block left open; logs the first OpenGL errors the frame raised.
    void endFrame();
    // The frame before the game's init: "Loading…" centred, the bar empty at 0 % and the lines
    // the game gave before the run, as the progress frames draw them.
    void drawLoadingFrame(int width, int height);
    // "Loading…" with a progress bar under it filled to fraction (0..1), the percentage under
    // the bar and the lines under that; a negative fraction draws a marker that moves with step.
    void drawProgressFrame(int width, int height, float fraction, uint32_t step);
    // The lines the progress frames draw under the bar, one per '\n'; null or "" for none.
    void setProgressLines(const char* lines);

    CEngineRender2D render2D;
    CEngineRender3D render3D;

private:
    // Centred rows from top down, each line wrapped to the window's width.
    void drawLines(int width, float top, int height);

    EngineColour clear {0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<std::string> progressLines;
    int errorsLogged = 0;
};

// The projection the game's scene is made for, exposed for tests and tools.
// Across the window's shorter side. The glider rides 2.75 from a tunnel centre that swings up to
// 1 off the axis, 3.5 ahead: anything under about 101 degrees loses it off the edge on bends.
constexpr float kFieldOfViewDegrees = 105.0f;
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 64.0f;
