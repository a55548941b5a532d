/*
 * Reads the frame being drawn out of the back buffer into top-down RGB rows, writes frames as
 * PNGs, and works out where scene points and which wall colours should appear on a frame.
 */
#include "tests/game/FrameReadback.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

void Frame::save(const std::string& name) const {
    std::filesystem::create_directories(ARTIFACTS_DIR);
    const std::string path = std::string(ARTIFACTS_DIR) + "/" + name;
    EXPECT_NE(stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3), 0) << path;
}

Frame readFrame(uint32_t width, uint32_t height) {
    Frame frame;
    frame.width = static_cast<int>(width);
    frame.height = static_cast<int>(height);
    std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 3);
    // Waits for all queued drawing to finish so the read sees the whole frame.
    glFinish();
    glReadBuffer(GL_BACK);
    // Packing of 1 keeps rows at exactly width * 3 bytes, with no padding to 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frame.width, frame.height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    frame.rgb.resize(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 3;
    // OpenGL returns rows bottom-up; this flips them so row 0 is the top, e.g. with height 48 GL
    // row 47 becomes row 0.
    for (uint32_t y = 0; y < height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row), row,
                    frame.rgb.begin() + static_cast<std::ptrdiff_t>(y * row));
    return frame;
}

Rgb bytesOf(const EngineColour& c) {
    auto byte = [](float f) { return static_cast<uint8_t>(std::lround(f * 255.0f)); };
    return {byte(c.red), byte(c.green), byte(c.blue)};
}

bool closeTo(const Rgb& a, const Rgb& b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

ScreenPoint project(const Frame& frame, double x, double y, double z) {
    // One unit of x / -z spans half the shorter side: for 800x600 and point (1, 0, -2), x = 400 +
    // 0.5 * 300 = 550.
    const double half = std::min(frame.width, frame.height) / 2.0;
    // Screen y grows downward, so scene y is subtracted.
    return {frame.width / 2.0 + x / -z * half, frame.height / 2.0 - y / -z * half};
}

double pixelsPerUnit(const Frame& frame, double z) { return std::min(frame.width, frame.height) / 2.0 / -z; }

std::set<Rgb> wallColours(const CGame& game, bool preview) {
    std::set<Rgb> colours;
    for (const TTrekRing& ring : game.trekRings) {
        const float* walls = game.wallsOf(ring);
        // Rings at z above -0.1 are skipped, as not in front of the viewer.
        if (walls == nullptr || ring.z > -0.1f) continue;
        // Coarse rings hold 20 blocks and others 40, read from offset 2; blocks at or below 0.0075
        // add no colour.
        for (int j = 0; j < (ring.coarse ? 20 : 40); ++j)
            if (walls[j + 2] > 0.0075f) colours.insert(bytesOf(CGame::blockColour(walls[j + 2])));
    }
    // Preview colours come from all 40 live bands, with no threshold.
    for (int j = 0; preview && j < 40 && game.bands != nullptr; ++j)
        colours.insert(bytesOf(CGame::blockColour(game.bands[j + 2])));
    return colours;
}
