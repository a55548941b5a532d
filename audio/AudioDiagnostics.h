// Measurements that look inside the library, for benchmarks and tests only; the game never
// calls these.
#pragma once

#include <cstdint>

#include "external/Audio.h"

// Frames of a playing channel heard so far, not rounded to whole strides (0 for other handles).
uint64_t audioHeardFrames(AudioHandle handle);

// Switches the fingerprint of decode channels that start reading from now on off (and on again), so the
// analysis benchmark can tell what the fingerprint costs. On by default.
void audioSetFingerprinting(bool on);

// Lets stereo spectra read the channels' half difference where the mean cancels the music (on
// by default), or only ever their mean, so a benchmark can compare the two rules.
void audioSetStereoDifference(bool on);

// 1 while the output device is an open SDL device, 0 while the library keeps the music's time
// itself because the device went away (or when none was opened).
uint32_t audioDeviceOpen();
