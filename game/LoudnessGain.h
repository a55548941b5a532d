// One gain per song that brings its band values to a common loudness: the wall thresholds are
// fixed, so without it a quietly mastered song has almost no walls and a loud one a wall of them.
#pragma once

#include <algorithm>
#include <cmath>

// The integrated loudness (LUFS) every song's band values are brought to. Chosen on the demo
// song and the real-file corpus (bench_wall_density): at the demo's own level (-11.3) the demo
// rode bit for bit as before, but most other music was quieter, so it was all turned up and
// the tunnels of streams filled (a block on 73 % of wall rings); at -14, where the large music
// services play songs, the demo lost its blocks in two of the tube's twelve sectors. At -13 the
// demo is turned down 1.7 dB and keeps blocks all round the tube, and a block stands on 40 to
// 55 % of the wall rings of modules and streams alike.
constexpr float kReferenceLufs = -13.0f;
// Beyond 12 dB either way the gain would mostly lift noise or crush a song that is loud on purpose.
constexpr float kMaxGainDb = 12.0f;

// NaN (nothing measured) leaves the values as they are.
inline float loudnessGain(float lufs) {
    if (std::isnan(lufs)) return 1.0f;
    const float gainDb = std::clamp(kReferenceLufs - lufs, -kMaxGainDb, kMaxGainDb);
    return static_cast<float>(std::pow(10.0, static_cast<double>(gainDb) / 20.0));
}
