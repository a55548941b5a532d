// One song, one ride: libopenmpt draws from a random generator it seeds afresh for every module
// (and offers no way to seed it), wherever a tracker asked for chance: an instrument's random
// volume and panning variation, random vibrato, tremolo and panbrello waveforms, random sample
// auto-vibrato. The game derives its walls and stars from one decode, so the module's bytes are
// rewritten before loading to ask for no chance at all (audio/README.md lists what and why).
#pragma once

#include <cstddef>
#include <span>

// Rewrites, in place, the bytes of an IT or MPTM module that select randomness: instruments'
// random volume and panning variation become 0, random waveforms (S3x/S4x/S5x and sample
// auto-vibrato) become sine. Anything else, and any file whose structure does not hold together,
// is left as it is. Returns how many bytes changed.
size_t removeRandomVariation(std::span<unsigned char> module);
