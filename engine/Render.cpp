#include "engine/Render.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Texture.h"

namespace {

constexpr int kMaxErrorsLogged = 8;

// 5 x 7 glyphs for the loading frame's texts, printable ASCII in code order, top row first,
// '#' lit. Narrow glyphs ('i', '.', punctuation) are as wide as their rows. Lower-case letters
// stand on the baseline under row 6 with their bodies in rows 2 to 6; g, j, p, q and y hang
// their tails two rows below it (rows 7 and 8), and so do the comma and the semicolon: without
// that a "g" squeezed above the baseline is a "9". Glyphs that don't descend leave those rows out.
constexpr int kGlyphRows = 7;    // cap height, baseline under the last
constexpr int kDescentRows = 2;  // below the baseline
struct Glyph {
    char letter;
    const char* rows[kGlyphRows + kDescentRows];
};
constexpr Glyph kGlyphs[] = {
    {' ', {"...", "...", "...", "...", "...", "...", "..."}},
    {'!', {"#", "#", "#", "#", "#", ".", "#"}},
    {'"', {"#.#", "#.#", "...", "...", "...", "...", "..."}},
    {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
    {'$', {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
    {'\'', {"#", "#", ".", ".", ".", ".", "."}},
    {'(', {"..#", ".#.", "#..", "#..", "#..", ".#.", "..#"}},
    {')', {"#..", ".#.", "..#", "..#", "..#", ".#.", "#.."}},
    {'*', {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {',', {"..", "..", "..", "..", "..", ".#", ".#", "#.", ".."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'.', {".", ".", ".", ".", ".", ".", "#"}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {':', {".", ".", "#", ".", ".", "#", "."}},
    {';', {"..", "..", ".#", "..", "..", ".#", ".#", "#.", ".."}},
    {'<', {"...#", "..#.", ".#..", "#...", ".#..", "..#.", "...#"}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'>', {"#...", ".#..", "..#.", "...#", "..#.", ".#..", "#..."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'@', {".###.", "#...#", "#.###", "#.#.#", "#.###", "#....", ".###."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'[', {"###", "#..", "#..", "#..", "#..", "#..", "###"}},
    {'\\', {".....", "#....", ".#...", "..#..", "...#.", "....#", "....."}},
    {']', {"###", "..#", "..#", "..#", "..#", "..#", "###"}},
    {'^', {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", "....."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    {'`', {"#.", ".#", "..", "..", "..", "..", ".."}},
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    {'b', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "####."}},
    {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
    {'d', {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'f', {"..##", ".#..", ".#..", "###.", ".#..", ".#..", ".#.."}},
    {'g', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
    {'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'i', {".#.", "...", "##.", ".#.", ".#.", ".#.", "###"}},
    {'j', {"...#", "....", "..##", "...#", "...#", "...#", "...#", "#..#", ".##."}},
    {'k', {"#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"}},
    {'l', {"##.", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
    {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'p', {".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."}},
    {'q', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'t', {".#..", ".#..", "###.", ".#..", ".#..", ".#.#", "..#."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {'y', {".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
    {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}},
    {'{', {"..##", ".#..", ".#..", "#...", ".#..", ".#..", "..##"}},
    {'|', {"#", "#", "#", "#", "#", "#", "#"}},
    {'}', {"##..", "..#.", "..#.", "...#", "..#.", "..#.", "##.."}},
    {'~', {".....", ".....", ".#...", "#.#.#", "...#.", ".....", "....."}},
};
constexpr int kGlyphSpacing = 1;

constexpr bool inCodeOrder() {
    for (int i = 0; i < static_cast<int>(std::size(kGlyphs)); ++i)
        if (kGlyphs[i].letter != ' ' + i) return false;
    return std::size(kGlyphs) == 95;
}
static_assert(inCodeOrder(), "the glyph table is looked up by code");

constexpr int rowWidth(const char* row) {
    int width = 0;
    while (row[width] != '\0') ++width;
    return width;
}

// Every row a glyph has as wide as its first, and none of the rows above the baseline missing.
constexpr bool rowsEven() {
    for (const Glyph& glyph : kGlyphs)
        for (int row = 0; row < kGlyphRows + kDescentRows; ++row) {
            if (glyph.rows[row] == nullptr) {
                if (row < kGlyphRows) return false;
                continue;
            }
            if (rowWidth(glyph.rows[row]) != rowWidth(glyph.rows[0])) return false;
        }
    return true;
}
static_assert(rowsEven(), "a glyph's rows are all as wide as its first");

// Anything outside printable ASCII is skipped, as if it were not there.
const Glyph* findGlyph(char letter) {
    const int code = static_cast<unsigned char>(letter);
    return code >= ' ' && code <= '~' ? &kGlyphs[code - ' '] : nullptr;
}

int glyphWidth(const Glyph& glyph) { return static_cast<int>(std::strlen(glyph.rows[0])); }

bool glyphPixel(const Glyph& glyph, int column, int row) {
    return glyph.rows[row] != nullptr && glyph.rows[row][column] == '#';
}

// Width of a text in glyph columns, the spacing after each glyph included.
int textColumns(const char* text) {
    int columns = 0;
    for (const char* c = text; *c != '\0'; ++c)
        if (const Glyph* glyph = findGlyph(*c)) columns += glyphWidth(*glyph) + kGlyphSpacing;
    return columns;
}

// One quad per lit glyph pixel, in the current colour, inside the 2D mode.
void drawGlyphText(const char* text, float x0, float y0, int scale) {
    const float s = static_cast<float>(scale);
    glBegin(GL_QUADS);
    for (const char* c = text; *c != '\0'; ++c) {
        const Glyph* glyph = findGlyph(*c);
        if (glyph == nullptr) continue;
        for (int row = 0; row < kGlyphRows + kDescentRows; ++row)
            for (int column = 0; column < glyphWidth(*glyph); ++column) {
                if (!glyphPixel(*glyph, column, row)) continue;
                float x = x0 + static_cast<float>(column * scale);
                float y = y0 + static_cast<float>(row * scale);
                glVertex2f(x, y);
                glVertex2f(x + s, y);
                glVertex2f(x + s, y + s);
                glVertex2f(x, y + s);
            }
        x0 += static_cast<float>((glyphWidth(*glyph) + kGlyphSpacing) * scale);
    }
    glEnd();
}

void fillRect(float left, float top, float width, float height) {
    glBegin(GL_QUADS);
    glVertex2f(left, top);
    glVertex2f(left + width, top);
    glVertex2f(left + width, top + height);
    glVertex2f(left, top + height);
    glEnd();
}

int loadingScale(int width, int height) { return std::max(2, std::min(width / 200, height / 100)); }

// The lines under the bar stand at least 2.5 % of the window's height, in whole pixels per
// glyph pixel so that they stay crisp.
int linesScale(int height) { return std::max(2, (height * 25 + 6999) / 7000); }

// A line split at its spaces into rows of at most `columns` glyph columns; a word wider than
// that alone is cut where it must be.
std::vector<std::string> wrapped(const std::string& line, int columns) {
    std::vector<std::string> rows;
    std::string row;
    size_t at = 0;
    while (at < line.size()) {
        const size_t space = line.find(' ', at);
        const std::string word = line.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? line.size() : space + 1;
        const std::string joined = row.empty() ? word : row + " " + word;
        if (textColumns(joined.c_str()) - kGlyphSpacing <= columns) {
            row = joined;
            continue;
        }
        if (!row.empty()) rows.push_back(row);
        row.clear();
        for (char c : word) {
            if (!row.empty() && textColumns((row + c).c_str()) - kGlyphSpacing > columns) {
                rows.push_back(row);
                row.clear();
            }
            row += c;
        }
    }
    if (!row.empty() || rows.empty()) rows.push_back(row);
    return rows;
}

}  // namespace

bool CEngineRender3D::bindTexture(EngineTexture* texture, uint32_t layer) {
    if (layer != 0) {
        ENGINE_LOG(kLogWarning, "bindTexture: only layer 0 exists, not %u", layer);
        return false;
    }
    if (texture == nullptr) {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        return true;
    }
    // Every texture in this process came from this engine, which makes only CEngineTexture.
    auto* ours = static_cast<CEngineTexture*>(engineResourceAs<EngineTexture>(texture));
    if (ours == nullptr) return false;
    glBindTexture(GL_TEXTURE_2D, ours->glName());
    glEnable(GL_TEXTURE_2D);
    return true;
}

void CEngineRender2D::setViewport(int width, int height) {
    viewportWidth = std::max(width, 1);
    viewportHeight = std::max(height, 1);
}

bool CEngineRender2D::begin2D() {
    if (in2D) return false;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT |
                 GL_POINT_BIT | GL_LINE_BIT | GL_TEXTURE_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, viewportWidth, viewportHeight, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    in2D = true;
    pointSize = -1;
    return true;
}

bool CEngineRender2D::end2D() {
    if (!in2D) return false;
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    in2D = false;
    return true;
}

bool CEngineRender2D::closeIfOpen() {
    if (!in2D) return false;
    end2D();
    return true;
}

bool CEngineRender2D::drawPoint(const EnginePoint* point, const EngineColour* colour, int32_t size) {
    if (point == nullptr || colour == nullptr) return false;
    if (size <= 0) return true;  // size 0 is a bin with nothing in it: nothing to see
    if (size != pointSize || !in2D) {
        glPointSize(static_cast<float>(size));
        pointSize = size;
    }
    // Centred on the pixel whose corner is (x, y), so size 1 lights exactly that pixel.
    glBegin(GL_POINTS);
    glColor4f(colour->red, colour->green, colour->blue, colour->alpha);
    glVertex2f(point->x + 0.5f, point->y + 0.5f);
    glEnd();
    return true;
}

bool CEngineRender2D::drawRect(const EngineRect* rect, const EngineColour* colour, uint32_t flags) {
    if (rect == nullptr || colour == nullptr) return false;
    glColor4f(colour->red, colour->green, colour->blue, colour->alpha);
    float left = rect->left;
    float top = rect->top;
    float right = rect->left + rect->width;
    float bottom = rect->top + rect->height;
    if ((flags & kEngineRectFilled) != 0) {
        glBegin(GL_QUADS);
        glVertex2f(left, top);
        glVertex2f(right, top);
        glVertex2f(right, bottom);
        glVertex2f(left, bottom);
        glEnd();
    } else {
        // Through the centres of the border pixels, so the outline lies inside the rectangle.
        glBegin(GL_LINE_LOOP);
        glVertex2f(left + 0.5f, top + 0.5f);
        glVertex2f(right - 0.5f, top + 0.5f);
        glVertex2f(right - 0.5f, bottom - 0.5f);
        glVertex2f(left + 0.5f, bottom - 0.5f);
        glEnd();
    }
    return true;
}

bool CEngineRender::setClearColour(const EngineColour* colour) {
    if (colour == nullptr) return false;
    clear = *colour;
    return true;
}

bool CEngineRender::getRender2D(EngineRender2D** out) {
    if (out == nullptr) return false;
    *out = &render2D;
    return true;
}

bool CEngineRender::getRender3D(EngineRender3D** out) {
    if (out == nullptr) return false;
    *out = &render3D;
    return true;
}

void CEngineRender::beginFrame(int width, int height, bool multisampled) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    render2D.setViewport(width, height);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glClearColor(clear.red, clear.green, clear.blue, clear.alpha);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The viewer at the origin looking along -z; the field of view spans the shorter side so
    // the tube fills a tall window as well as a wide one.
    double halfAngle = kFieldOfViewDegrees * 0.5 * M_PI / 180.0;
    double extent = kNearPlane * std::tan(halfAngle);
    double aspect = static_cast<double>(width) / height;
    double right = aspect >= 1.0 ? extent * aspect : extent;
    double top = aspect >= 1.0 ? extent : extent / aspect;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-right, right, -top, top, kNearPlane, kFarPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    // Blending stays off until the game asks for it, but with a function under which a
    // texture's alpha shows; fully transparent texels are dropped so they hide nothing behind.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glAlphaFunc(GL_GREATER, 0.0f);
    glEnable(GL_ALPHA_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (multisampled) glEnable(GL_MULTISAMPLE);
}

void CEngineRender::endFrame() {
    if (render2D.closeIfOpen() && errorsLogged < kMaxErrorsLogged) {
        ++errorsLogged;
        ENGINE_LOG(kLogWarning, "The render procedure left a begin2D without end2D; closed it");
    }
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        if (errorsLogged >= kMaxErrorsLogged) continue;  // drain, but don't flood the log
        ++errorsLogged;
        ENGINE_LOG(kLogWarning, "OpenGL error 0x%04x during the frame%s", error,
                   errorsLogged == kMaxErrorsLogged ? " (no more OpenGL errors will be logged)" : "");
    }
}

void CEngineRender::drawLoadingFrame(int width, int height) {
    // The bar, empty, and whatever lines the game gave before the run, from the first frame:
    // the init that follows may take a while before it reports anything.
    drawProgressFrame(width, height, 0.0f, 0);
}

void CEngineRender::drawProgressFrame(int width, int height, float fraction, uint32_t step) {
    const char* text = "Loading...";
    const int scale = loadingScale(width, height);
    const float s = static_cast<float>(scale);
    const float x0 = static_cast<float>((width - textColumns(text) * scale) / 2);
    const float y0 = static_cast<float>((height - kGlyphRows * scale) / 2);

    beginFrame(width, height, false);
    render2D.begin2D();
    glColor4f(0.85f, 0.85f, 0.9f, 1.0f);
    drawGlyphText(text, x0, y0, scale);

    // A bar as wide as a third of the window (never narrower than the text), two glyph rows of
    // space under the text's descenders; its outline, then the part done inside it.
    const float barWidth = static_cast<float>(std::max(width / 3, textColumns(text) * scale));
    const float barHeight = 4.0f * s;
    const float left = std::floor((static_cast<float>(width) - barWidth) / 2.0f);
    const float top = y0 + static_cast<float>(kGlyphRows + kDescentRows + 2) * s;
    const float edge = std::max(1.0f, std::floor(s / 2.0f));
    fillRect(left, top, barWidth, edge);
    fillRect(left, top + barHeight - edge, barWidth, edge);
    fillRect(left, top, edge, barHeight);
    fillRect(left + barWidth - edge, top, edge, barHeight);
    const float inside = barWidth - 4.0f * edge;
    const float insideLeft = left + 2.0f * edge;
    const float insideTop = top + 2.0f * edge;
    const float insideHeight = barHeight - 4.0f * edge;
    if (fraction >= 0.0f) {
        const float done = std::min(fraction, 1.0f);
        fillRect(insideLeft, insideTop, std::round(inside * done), insideHeight);
        char percent[8];
        std::snprintf(percent, sizeof percent, "%d%%", static_cast<int>(done * 100.0f));
        const float px = static_cast<float>((width - textColumns(percent) * scale) / 2);
        drawGlyphText(percent, px, top + barHeight + 2.0f * s, scale);
    } else {
        // How far is unknown: a block an eighth of the bar wide sweeps across it and back.
        const float block = std::floor(inside / 8.0f);
        const uint32_t travel = 32;
        const uint32_t phase = step % (2 * travel);
        const float along = static_cast<float>(phase < travel ? phase : 2 * travel - phase) / travel;
        fillRect(insideLeft + std::round((inside - block) * along), insideTop, block, insideHeight);
    }
    // Under where the percentage stands, with a glyph row of space either side of it.
    drawLines(width, top + barHeight + 12.0f * s, height);
    render2D.end2D();
    endFrame();
}

void CEngineRender::setProgressLines(const char* lines) {
    progressLines.clear();
    if (lines == nullptr) return;
    const std::string all(lines);
    size_t at = 0;
    while (at < all.size()) {
        const size_t end = std::min(all.find('\n', at), all.size());
        progressLines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
}

void CEngineRender::drawLines(int width, float top, int height) {
    const int scale = linesScale(height);
    // A glyph column of margin at each side of the window.
    const int columns = std::max(1, width / scale - 2);
    float y = top;
    for (const std::string& line : progressLines)
        for (const std::string& row : wrapped(line, columns)) {
            const int rowWidth = (textColumns(row.c_str()) - kGlyphSpacing) * scale;
            drawGlyphText(row.c_str(), static_cast<float>((width - rowWidth) / 2), y, scale);
            y += static_cast<float>(10 * scale);
        }
}
