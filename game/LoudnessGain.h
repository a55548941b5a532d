// One gain per song that brings its band values to a common loudness: the wall thresholds are
// fixed, so without it a quietly mastered song has almost no walls and a loud one a wall of them.
#pragma once

#include <algorithm>
#include <cmath>

// The integrated loudness (LUFS) whose band values the wall thresholds were tuned on.
constexpr float kReferenceLufs = -11.3f;
// Beyond 12 dB either way the gain would mostly lift noise or crush a song that is loud on purpose.
constexpr float kMaxGainDb = 12.0f;

// NaN (nothing measured) leaves the values as they are.
inline float loudnessGain(float lufs) {
    if (std::isnan(lufs)) return 1.0f;
    const float gainDb = std::clamp(kReferenceLufs - lufs, -kMaxGainDb, kMaxGainDb);
    return static_cast<float>(std::pow(10.0, static_cast<double>(gainDb) / 20.0));
}
