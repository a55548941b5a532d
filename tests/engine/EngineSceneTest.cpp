// A frame drawn the way the ride draws it, with the game's own star, glider, surface and font,
// read back: each shows where it should, and the star takes its colour from glColor.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/EngineTestSupport.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

template <class T>
T* loadAs(EngineResourceManager* manager, const char* entry) {
    EngineResource* resource = nullptr;
    manager->load((std::string(DATA_PACK) + "|" + entry).c_str(), &resource, 0);
    return engineResourceAs<T>(resource);
}

// Non-black pixels in a rectangle of the frame (top-left origin).
int litPixels(int left, int top, int width, int height) {
    int lit = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            Pixel p = readPixel(x, y);
            lit += p.red + p.green + p.blue > 60;
        }
    return lit;
}

TEST(EngineScene, StarGliderAndTextShowWhereTheyAreDrawn) {
    LoadedEngine engine;
    EngineWindowParams window = windowOf(kWidth, kHeight);
    ASSERT_TRUE(engine.core->initialise(0, "Scene", &window, 33, 0));
    auto* render = engine.subsystem<EngineRender>(kEngineSubsystemRender);
    auto* manager = engine.subsystem<EngineResourceManager>(kEngineSubsystemResources);
    EngineRender2D* render2D = nullptr;
    EngineRender3D* render3D = nullptr;
    render->getRender2D(&render2D);
    render->getRender3D(&render3D);
    auto* star = loadAs<EngineTexture>(manager, "star.png");
    auto* surface = loadAs<EngineTexture>(manager, "surface.bmp");
    auto* glider = loadAs<EngineMesh>(manager, "glider.dmd");
    auto* font = loadAs<EngineBitmapFont>(manager, "Tahoma.dft");
    ASSERT_TRUE(star && surface && glider && font);
    glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);

    Pixel starMiddle {}, starCorner {};
    int gliderLit = 0, gliderElsewhere = 0, textLit = 0, textBelow = 0;
    uint32_t textWidth = 0, textHeight = 0;
    TestGame game(engine.core);
    game.registerAll();
    game.onRender = [&](int) {
        // A green star at depth 5 on the axis: 1 unit is (kHeight / 2) / 5 = 24 pixels there.
        render3D->bindTexture(star, 0);
        glEnable(GL_BLEND);
        glPushMatrix();
        glTranslatef(0, 0, -5);
        glColor3f(0, 1, 0);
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
        glDisable(GL_BLEND);

        // The glider at the bottom of the tube (playerAngle 270), with the ride's transforms.
        glPushMatrix();
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glColor4f(1, 1, 1, 1);
        render3D->bindTexture(surface, 0);
        glTranslatef(0, -2.75f, -3.5f);
        glRotatef(90, 0, 0, 1);
        glRotatef(180, 1, 0, 0);
        glRotatef(90, 0, 1, 0);
        glRotatef(270 + 90, 1, 0, 0);
        glider->draw();
        render3D->bindTexture(nullptr, 0);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glPopMatrix();

        render2D->begin2D();
        EngineColour white {1, 1, 1, 1};
        font->measureText("Sonorail 42", &textWidth, &textHeight);
        font->drawText(8, 8, "Sonorail 42", &white, 0, 0);
        render2D->end2D();

        starMiddle = readPixel(kWidth / 2, kHeight / 2 + 2);
        starCorner = readPixel(kWidth / 2 + 11, kHeight / 2 - 11);  // inside the quad, outside the star
        // 2.75 units below the axis at depth 3.5: (kHeight / 2) * 2.75 / 3.5 = 94 pixels down.
        gliderLit = litPixels(kWidth / 2 - 30, kHeight / 2 + 94 - 12, 60, 24);
        gliderElsewhere = litPixels(10, kHeight / 2 + 60, 40, 40);
        textLit = litPixels(8, 8, static_cast<int>(textWidth), static_cast<int>(textHeight));
        textBelow = litPixels(8, 8 + static_cast<int>(textHeight) + 4, static_cast<int>(textWidth), 10);
        engine.core->quit();
    };
    ASSERT_TRUE(engine.core->run());

    EXPECT_GT(starMiddle.green, 150);
    EXPECT_LT(starMiddle.red, 40);
    EXPECT_LT(starMiddle.blue, 40);
    EXPECT_TRUE(near(starCorner, {0, 0, 0}, 10));
    EXPECT_GT(gliderLit, 150) << "the glider is not where the ride puts it";
    EXPECT_EQ(gliderElsewhere, 0);
    EXPECT_GT(textWidth, 60u);
    EXPECT_GT(textLit, static_cast<int>(textWidth * textHeight) / 10);
    EXPECT_EQ(textBelow, 0);
}

}  // namespace
