// Counts what in a run of frames could set off a seizure: flashes and red flashes in the sense of
// WCAG 2.x "three flashes", and regular high-contrast stripe patterns. Pure arithmetic over RGB
// frames (no OpenGL), so synthetic sequences can drive it as well as a rendered ride.
//
// What is counted, exactly:
// - Luminance: each pixel's relative luminance, sRGB bytes to linear, 0.2126 R + 0.7152 G + 0.0722 B.
// - A pixel transition: the pixel's luminance has moved by 0.1 or more from its last extreme, and
//   the darker of the two is below 0.8. The extreme is where the pixel's last transition left it,
//   carried on while the pixel keeps moving the same way (so a slow climb is one transition, not
//   several), and its first frame before any transition.
// - A frame transition, up or down: the pixels making a transition in that direction in that frame
//   cover at least a quarter of the window. Up and down are counted apart; a frame where both
//   pass counts both, the one opposing the previous frame transition first.
// - A flash: a pair of opposing frame transitions. Frame transitions in the same direction as the
//   one before add nothing (other pixels going the same way). In a window, flashes are the
//   alternating transitions in it, halved and rounded down.
// - A red flash: the same, on the saturated-red quantity instead of luminance: a pixel whose linear
//   R / (R + G + B) is 0.8 or more has (R - G - B) x 320 (linear, below zero taken as zero), any
//   other pixel 0; a pixel transition is a change of 20 or more from its last extreme.
// - Stripe pattern share: the share of the window on which a row or a column of pixels shows at
//   least five light-dark pairs of stripes in a row, regularly spaced. A pixel is light at a
//   luminance of 0.25 or more and dark at 0.05 or less (a contrast ratio of at least 3:1, WCAG's
//   least for a graphic to be told apart); up to two pixels between those (an edge's
//   antialiasing) join two stripes, more end the pattern. Regular: each pair (a light stripe and
//   the dark one after it) is within 1.5 times the length of the pair before, so the rings of a
//   tunnel narrowing into the distance count; pairs of 2 pixels or fewer do not (noise, not
//   stripes). The share covers the pairs' full extent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The worst one-second window of what a checker has seen.
struct TFlashWorst {
    int generalFlashes = 0;
    int generalAtFrame = 0;  // first frame of the window with the most general flashes
    int redFlashes = 0;
    int redAtFrame = 0;
    double stripeShare = 0.0;  // 0..1, the largest in any frame
    int stripeAtFrame = 0;
};

class CFlashChecker {
public:
    CFlashChecker(int width, int height, int framesPerSecond);

    // One frame: width x height pixels of 3 bytes (sRGB), rows one after another.
    void addFrame(const uint8_t* rgb);

    TFlashWorst worst() const;
    int frames() const { return frameCount; }
    // Frames of the alternating frame transitions of luminance, in order.
    const std::vector<int>& generalTransitions() const { return general.transitions; }

    // The measures one by one, for tests and for a single figure.
    static double luminance(uint8_t r, uint8_t g, uint8_t b);
    static double redQuantity(uint8_t r, uint8_t g, uint8_t b);
    // Share (0..1) of the frame covered by stripe patterns as defined above.
    static double stripeShare(const uint8_t* rgb, int width, int height);

private:
    struct TTrack {
        std::vector<float> extreme;
        std::vector<int8_t> direction;  // of the pixel's last transition: +1 up, -1 down, 0 none yet
        std::vector<int> transitions;   // frames of the alternating frame transitions
        int8_t lastFrameDirection = 0;
        float threshold;     // the least change that is a transition
        float darkerBelow;   // the darker state must be below this
        TTrack(float t, float d) : threshold(t), darkerBelow(d) {}
        // Moves pixel i to `value`; +1/-1 when it makes a transition.
        int step(size_t i, float value);
        void endFrame(int frame, size_t ups, size_t downs, size_t quarter);
    };
    static int worstWindow(const std::vector<int>& transitions, int window, int* atFrame);

    int width;
    int height;
    int framesPerSecond;
    int frameCount = 0;
    TTrack general{0.1f, 0.8f};
    TTrack red{20.0f, 1e30f};
    std::vector<double> stripeShares;
};
