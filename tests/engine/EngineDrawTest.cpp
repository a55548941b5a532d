// Pixels read back from real frames: the clear colour, the 3D state the render procedure
// finds, and 2D drawing in window pixels from the top-left corner.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/EngineTestSupport.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Runs the engine for one frame: setUp in init, draw in the first frame's render procedure
// (after the engine has cleared it and set the 3D state), then quits.
class EngineFrame : public ::testing::Test {
protected:
    void runOneFrame(const std::function<void()>& draw) {
        ASSERT_NE(engine.core, nullptr);
        ASSERT_TRUE(engine.core->initialise(0, "Pixels", &window, 33, 0));
        render = engine.subsystem<EngineRender>(kEngineSubsystemRender);
        ASSERT_NE(render, nullptr);
        ASSERT_TRUE(render->getRender2D(&render2D));
        ASSERT_TRUE(render->getRender3D(&render3D));
        TestGame game(engine.core);
        game.registerAll();
        bool drawn = false;
        game.onRender = [&](int) {
            if (drawn) return;
            drawn = true;
            draw();
            engine.core->quit();
        };
        ASSERT_TRUE(engine.core->run());
        EXPECT_TRUE(drawn);
    }

    LoadedEngine engine;
    EngineWindowParams window = windowOf(kWidth, kHeight);
    EngineRender* render = nullptr;
    EngineRender2D* render2D = nullptr;
    EngineRender3D* render3D = nullptr;
};

TEST_F(EngineFrame, ClearColourAndTheSizeActuallyDrawn) {
    ASSERT_TRUE(engine.core->initialise(0, "Pixels", &window, 33, 0));
    auto* subsystem = engine.subsystem<EngineRender>(kEngineSubsystemRender);
    ASSERT_NE(subsystem, nullptr);
    EngineColour clear {0.2f, 0.4f, 0.6f, 1.0f};
    subsystem->setClearColour(&clear);
    TestGame game(engine.core);
    game.registerAll();
    EngineWindowParams seen;
    Pixel corner {}, middle {};
    game.onRender = [&](int) {
        engine.core->getWindowParams(&seen);
        corner = readPixel(0, 0);
        middle = readPixel(kWidth / 2, kHeight / 2);
        engine.core->quit();
    };
    ASSERT_TRUE(engine.core->run());
    const uint32_t width = seen.width, height = seen.height;  // copies: the record is byte-packed
    EXPECT_EQ(width, static_cast<uint32_t>(kWidth));
    EXPECT_EQ(height, static_cast<uint32_t>(kHeight));
    EXPECT_TRUE(near(corner, {51, 102, 153}));
    EXPECT_TRUE(near(middle, {51, 102, 153}));
}

TEST_F(EngineFrame, FilledRectBlendsItsAlphaAndTheOriginIsTopLeft) {
    Pixel inside {}, outside {}, topLeft {}, bottomLeft {}, opaque {};
    runOneFrame([&] {
        EngineColour halfRed {1.0f, 0.0f, 0.0f, 0.5f};
        EngineColour green {0.0f, 1.0f, 0.0f, 1.0f};
        EngineRect big {40.0f, 30.0f, 100.0f, 50.0f};
        EngineRect corner {0.0f, 0.0f, 10.0f, 10.0f};
        render2D->begin2D();
        render2D->drawRect(&big, &halfRed, kEngineRectFilled);
        render2D->drawRect(&corner, &green, kEngineRectFilled);
        render2D->end2D();
        inside = readPixel(90, 55);
        outside = readPixel(150, 55);
        topLeft = readPixel(5, 5);
        bottomLeft = readPixel(5, kHeight - 5);
        opaque = readPixel(9, 9);
    });
    EXPECT_TRUE(near(inside, {128, 0, 0}, 4));  // half red over black
    EXPECT_TRUE(near(outside, {0, 0, 0}));
    EXPECT_TRUE(near(topLeft, {0, 255, 0}));
    EXPECT_TRUE(near(bottomLeft, {0, 0, 0}));
    EXPECT_TRUE(near(opaque, {0, 255, 0}));
}

TEST_F(EngineFrame, OutlinedRectLeavesItsInsideAlone) {
    Pixel edge {}, inside {};
    runOneFrame([&] {
        EngineColour white {1.0f, 1.0f, 1.0f, 1.0f};
        EngineRect box {20.0f, 20.0f, 40.0f, 40.0f};
        render2D->begin2D();
        render2D->drawRect(&box, &white, 0);
        render2D->end2D();
        edge = readPixel(20, 40);
        inside = readPixel(40, 40);
    });
    EXPECT_TRUE(near(edge, {255, 255, 255}));
    EXPECT_TRUE(near(inside, {0, 0, 0}));
}

TEST_F(EngineFrame, PointSizesInPixels) {
    // Lit pixels in a 12 x 12 neighbourhood of each point.
    struct Case {
        int32_t size;
        int litPixels;
    };
    const Case cases[] = {{0, 0}, {-3, 0}, {1, 1}, {2, 4}, {5, 25}};
    std::vector<int> lit;
    std::vector<Pixel> exact;
    runOneFrame([&] {
        EngineColour white {1.0f, 1.0f, 1.0f, 1.0f};
        render2D->begin2D();
        for (size_t i = 0; i < std::size(cases); ++i) {
            EnginePoint point {30.0f + 30.0f * static_cast<float>(i), 100.0f};
            render2D->drawPoint(&point, &white, cases[i].size);
        }
        render2D->end2D();
        for (size_t i = 0; i < std::size(cases); ++i) {
            int count = 0;
            int x0 = 30 + 30 * static_cast<int>(i);
            for (int y = 94; y < 106; ++y)
                for (int x = x0 - 6; x < x0 + 6; ++x) count += readPixel(x, y).red > 128;
            lit.push_back(count);
            exact.push_back(readPixel(x0, 100));
        }
    });
    ASSERT_EQ(lit.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].size);
        EXPECT_EQ(lit[i], cases[i].litPixels);
        if (cases[i].size > 0) {
            EXPECT_TRUE(near(exact[i], {255, 255, 255}));  // the pixel at (x, y) itself
        }
    }
}

TEST_F(EngineFrame, TheRenderProcedureFindsTheSceneState) {
    // The far end of the tube (depth -32, radius 3 around the axis) is in view, nearer quads
    // hide farther ones whatever the order, nothing is culled, and end2D gives the 3D state back.
    Pixel farEnd {}, front {}, backFacing {};
    bool depthAfter2D = false;
    bool projectionKept = false;
    GLfloat blendSource = 0, blendDestination = 0;
    runOneFrame([&] {
        auto quad = [](float cx, float cy, float z, float half, float r, float g, float b, bool clockwise) {
            glColor3f(r, g, b);
            glBegin(GL_QUADS);
            if (clockwise) {
                glVertex3f(cx - half, cy - half, z);
                glVertex3f(cx - half, cy + half, z);
                glVertex3f(cx + half, cy + half, z);
                glVertex3f(cx + half, cy - half, z);
            } else {
                glVertex3f(cx - half, cy - half, z);
                glVertex3f(cx + half, cy - half, z);
                glVertex3f(cx + half, cy + half, z);
                glVertex3f(cx - half, cy + half, z);
            }
            glEnd();
        };
        // At depth -32.25 a ring of radius 3 around (1, 0) spans about +-4 units.
        quad(3.9f, 0.0f, -32.25f, 0.3f, 0.0f, 0.0f, 1.0f, false);
        quad(0.0f, 0.0f, -10.0f, 1.0f, 0.0f, 1.0f, 0.0f, false);  // far, drawn first
        quad(0.0f, 0.0f, -5.0f, 0.2f, 1.0f, 0.0f, 0.0f, false);   // near, drawn second
        quad(-2.0f, 1.5f, -5.0f, 0.3f, 1.0f, 1.0f, 0.0f, true);    // facing away
        quad(0.0f, 0.0f, -7.0f, 0.5f, 0.5f, 0.5f, 0.5f, false);   // behind the near one

        GLfloat before[16], after[16];
        glGetFloatv(GL_PROJECTION_MATRIX, before);
        render2D->begin2D();
        render2D->end2D();
        glGetFloatv(GL_PROJECTION_MATRIX, after);
        projectionKept = std::equal(std::begin(before), std::end(before), std::begin(after));
        depthAfter2D = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
        glGetFloatv(GL_BLEND_SRC, &blendSource);
        glGetFloatv(GL_BLEND_DST, &blendDestination);

        // Window position of a point at depth z: scale = (shorter side / 2) / (-z) with a
        // 90 degree view across the shorter side.
        float scale = (kHeight / 2.0f) / 32.25f;
        farEnd = readPixel(static_cast<int>(kWidth / 2 + 3.9f * scale), kHeight / 2);
        front = readPixel(kWidth / 2, kHeight / 2);
        float nearScale = (kHeight / 2.0f) / 5.0f;
        backFacing = readPixel(static_cast<int>(kWidth / 2 - 2.0f * nearScale),
                               static_cast<int>(kHeight / 2 - 1.5f * nearScale));
    });
    EXPECT_TRUE(near(farEnd, {0, 0, 255}));
    EXPECT_TRUE(near(front, {255, 0, 0}));
    EXPECT_TRUE(near(backFacing, {255, 255, 0}));
    EXPECT_TRUE(projectionKept);
    EXPECT_TRUE(depthAfter2D);
    EXPECT_EQ(blendSource, GL_SRC_ALPHA);
    EXPECT_EQ(blendDestination, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(EngineFrame, BindTextureWithNullUnbinds) {
    GLint bound = -1;
    bool enabled = true;
    runOneFrame([&] {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glEnable(GL_TEXTURE_2D);
        EXPECT_TRUE(render3D->bindTexture(nullptr, 0));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        enabled = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
        glDeleteTextures(1, &name);
    });
    EXPECT_EQ(bound, 0);
    EXPECT_FALSE(enabled);
}

}  // namespace
