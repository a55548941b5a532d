// Measurements that look inside the library, for benchmarks only; the game never calls these.
#pragma once

#include <cstdint>

#include "external/Audio.h"

// Frames of a playing channel heard so far, not rounded to whole strides (0 for other handles).
uint64_t audioHeardFrames(AudioHandle handle);

// Switches the fingerprint of decode channels that start reading from now on off (and on again), so the
// analysis benchmark can tell what the fingerprint costs; off, the fingerprint plugin is not
// even loaded. On by default.
void audioSetFingerprinting(bool on);

// Loads the fingerprint plugin now, on this thread; false when it is missing. So the analysis
// benchmark can tell the plugin's one-time load from the fingerprint's cost per song.
bool audioLoadFingerprintPlugin();
