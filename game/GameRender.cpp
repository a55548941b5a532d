// The render procedure's 3D half: the tube of rings near to far, the preview ring pulsing at
// the far end, the star sprites far to near, and the glider. All of it in wireframe while a
// hit's immunity lasts, unless the player chose calm visuals.
#include "game/GameRender.h"

#include <GL/gl.h>

#include <cmath>
#include <optional>

#include "game/GameProcedures.h"
#include "game/GhostDrawing.h"
#include "game/GhostLook.h"
#include "game/GliderPlacement.h"
#include "game/RingGeometry.h"
#include "game/RingPath.h"
#include "game/StarLook.h"

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr float kPreviewDepth = -32.0f;
constexpr double kStarRadius = 2.2;

void bind(const CGame& game, EngineTexture* texture) {
    if (game.render3D != nullptr) game.render3D->bindTexture(texture, 0);
}

void vertex(const float (&corner)[3]) { glVertex3f(corner[0], corner[1], corner[2]); }

EngineTexture* spriteOf(const CGame& game, uint8_t colour) {
    switch (starSpriteOf(colour, game.options.starShapes)) {
        case TStarSprite::Ring: return game.texStarRing;
        case TStarSprite::Diamond: return game.texStarDiamond;
        case TStarSprite::FivePointed: break;
    }
    return game.texStar;
}

// Far to near, so nearer sprites blend over farther ones. With star shapes the sprite is bound
// again only where it changes; without them the five-pointed star is bound once, as always.
void drawStars(const CGame& game) {
    EngineTexture* bound = game.texStar;
    bind(game, bound);  // a missing sprite leaves plain coloured squares
    glEnable(GL_BLEND);
    for (auto ring = game.trekRings.rbegin(); ring != game.trekRings.rend(); ++ring) {
        if (!ring->hasStar) continue;
        if (game.options.starShapes) {
            EngineTexture* sprite = spriteOf(game, ring->starColour);
            if (sprite != bound) bind(game, bound = sprite);
        }
        const double a = ring->starAngle * kRadiansPerDegree;
        glPushMatrix();
        glTranslatef(static_cast<float>(std::cos(a) * kStarRadius + ring->x),
                     static_cast<float>(std::sin(a) * kStarRadius + ring->y), ring->z);
        glRotatef(ring->starAngle, 0.0f, 0.0f, 1.0f);
        // Another colour index keeps whatever colour was current, as it always has.
        if (const TStarRgb* colour = starColourOf(ring->starColour, game.options.colourBlindPalette))
            glColor3f(colour->red, colour->green, colour->blue);
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(-0.5f, -0.5f, 0.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(0.5f, -0.5f, 0.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(0.5f, 0.5f, 0.0f);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(-0.5f, 0.5f, 0.0f);
        glEnd();
        glPopMatrix();
    }
    glDisable(GL_BLEND);
}

// Moves to the glider's place, turns the mesh from its own axes into the tunnel's, rolls it onto
// the wall at `degrees` and draws it; the caller pushes and pops the matrix around it.
void placeAndDrawMesh(const CGame& game, const TGliderPlacement& at, float degrees) {
    glTranslatef(at.x, at.y, at.z);
    glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
    glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    glRotatef(degrees + 90.0f, 1.0f, 0.0f, 0.0f);
    if (game.meshGlider != nullptr) game.meshGlider->draw();
}

// Where a point of the scene lands in the window, in pixels from its top left, by the matrices
// and the viewport the frame is drawn with; none behind the viewer or without a viewport.
std::optional<CGame::TWindowPoint> windowPointOf(float x, float y, float z) {
    GLfloat modelview[16] = {}, projection[16] = {};
    GLint viewport[4] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) return std::nullopt;
    const double point[4] = {x, y, z, 1.0};
    double eye[4] = {}, clip[4] = {};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) eye[row] += double{modelview[column * 4 + row]} * point[column];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) clip[row] += double{projection[column * 4 + row]} * eye[column];
    if (!(clip[3] > 1e-6)) return std::nullopt;
    const double across = viewport[0] + (clip[0] / clip[3] + 1.0) * 0.5 * viewport[2];
    const double up = (clip[1] / clip[3] + 1.0) * 0.5 * viewport[3];
    if (!std::isfinite(across) || !std::isfinite(up)) return std::nullopt;
    // The viewport's rows count up from its bottom, the overlay's down from the window's top.
    return CGame::TWindowPoint{static_cast<float>(across), static_cast<float>(viewport[3] - up)};
}

// A ghost goes before the player's glider, blended and leaving the depth buffer alone, so the
// player's glider drawn after it is whole and opaque wherever the two overlap. Its back faces are
// left out (the mesh winds its triangles counter-clockwise seen from outside): blended behind the
// front ones they would make most of it twice as opaque as its edges. It wears the player's
// surface, and sets it up and puts it away itself, so the player's glider after it is drawn as it
// always was.
void drawGhostGlider(const CGame& game, const TGliderPlacement& player, float degrees, const EngineColour& tint) {
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    bind(game, game.texSurface);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glColor4f(tint.red, tint.green, tint.blue, tint.alpha);
    glPushMatrix();
    placeAndDrawMesh(game, placeGliderAt(player, degrees), degrees);
    glPopMatrix();
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    bind(game, nullptr);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

void drawGhost(const CGame& game, const TGliderPlacement& player) {
    if (const std::optional<float> angle = ghostAngleDrawn(game)) drawGhostGlider(game, player, *angle, kGhostTint);
}

// The friend's glider, after the own ghost and before the player; where it lands in the window
// is kept for its name, which the overlay of this frame draws under it.
void drawRival(const CGame& game, const TGliderPlacement& player) {
    game.rivalOnScreen.reset();
    const std::optional<float> angle = rivalAngleDrawn(game);
    if (!angle) return;
    const TGliderPlacement at = placeGliderAt(player, *angle);
    game.rivalOnScreen = windowPointOf(at.x, at.y, at.z);
    drawGhostGlider(game, player, *angle, kRivalTint);
}

// The player's glider in the ride's own order of calls: matrix, sphere-mapped surface, draw,
// then everything put back in turn.
void drawGlider(const CGame& game) {
    // Once a frame: the placement moves the smoothed centre on, and the ghosts share it.
    const TGliderPlacement at = placeGlider(game, rideHistory());
    drawGhost(game, at);
    drawRival(game, at);
    glPushMatrix();
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    bind(game, game.texSurface);
    placeAndDrawMesh(game, at, game.playerAngle);
    bind(game, nullptr);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glPopMatrix();
}

}  // namespace

void CGame::drawRing(float x, float y, float z, const float* bandArray, float phase, bool coarse, bool forceBlocks,
                     bool calm, float blockThreshold) {
    TRingSegment segments[kRingSegmentsMax];
    const int count = computeRingSegments(segments, bandArray, phase, coarse, forceBlocks, blockThreshold);
    const EngineColour tile = calm ? kCalmTileColour : EngineColour{1.0f, 1.0f, 1.0f, 1.0f};
    glPushMatrix();
    glTranslatef(x, y, z);
    for (int i = 0; i < count; ++i) {
        const TRingSegment& segment = segments[i];
        glBegin(GL_QUADS);
        glColor3f(tile.red, tile.green, tile.blue);
        for (const auto& corner : segment.tube) vertex(corner);
        if (segment.showBlock) {
            glColor3f(segment.colour.red, segment.colour.green, segment.colour.blue);
            for (const auto& corner : segment.block) vertex(corner);
        }
        glEnd();
    }
    glPopMatrix();
}

EngineWindowParams drawScene(const CGame& game) {
    EngineWindowParams window;
    game.engineCore->getWindowParams(&window);

    // Calm visuals keep the scene filled through a hit: the switch to outlines and back is a
    // flash of its own over the whole tube.
    const bool calm = game.options.calmVisuals;
    const bool hit = game.hitTimer >= 0 && !calm;
    glPolygonMode(GL_FRONT_AND_BACK, hit ? GL_LINE : GL_FILL);
    bind(game, nullptr);

    for (const TTrekRing& ring : game.trekRings)
        CGame::drawRing(ring.x, ring.y, ring.z, game.wallsOf(ring), ring.phase, ring.coarse, false, calm,
                        game.blockThreshold);

    // One ring beyond the farthest, where the next new ring will appear, showing the music as
    // it sounds now; before the first tick there are no bands and it is a bare dashed ring.
    CGame::drawRing(ringPathX(game.ringSerial), ringPathY(game.ringSerial), kPreviewDepth, game.bands.get(),
                    static_cast<float>(game.frameCounter * 0.2), true, true, calm, game.blockThreshold);

    drawStars(game);
    drawGlider(game);

    if (hit) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);  // the overlay is drawn filled
    return window;
}

void gameRender(void* parameter) {
    const CGame& game = *static_cast<const CGame*>(parameter);
    const EngineWindowParams window = drawScene(game);
    drawOverlay(game, window.width, window.height);
}
