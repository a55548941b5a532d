// Frames of a ride read back from the real engine's back buffer, kept as PNGs in
// build/tests/artifacts, and where things of the scene land on them.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/Game.h"

using Rgb = std::array<uint8_t, 3>;

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows from the top

    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    template <class F>
    int count(F&& test) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += test(at(x, y)) ? 1 : 0;
        return n;
    }
    // Writes the frame to build/tests/artifacts/<name>.
    void save(const std::string& name) const;
};

// The frame being drawn, from the back buffer before the engine swaps it.
Frame readFrame(uint32_t width, uint32_t height);

Rgb bytesOf(const EngineColour& c);
bool closeTo(const Rgb& a, const Rgb& b, int tolerance);
inline bool white(const Rgb& p) { return p[0] >= 250 && p[1] >= 250 && p[2] >= 250; }

// Where a point of the scene lands in the window (top-left origin): the engine's perspective
// looks down -z from the origin with 90 degrees across the shorter side.
struct ScreenPoint {
    double x, y;
};
ScreenPoint project(const Frame& frame, double x, double y, double z);
double pixelsPerUnit(const Frame& frame, double z);

// The wall colours the frame may show: every block of every ring in front of the viewer, and
// with `preview` the preview ring's forced blocks from the live bands.
std::set<Rgb> wallColours(const CGame& game, bool preview);
