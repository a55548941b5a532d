// Songs for the audio benchmarks: music-like signal (chords that change every quarter second,
// a drum hit every half second, a little hiss) encoded with libsndfile, kept between runs.
#pragma once

#include <filesystem>
#include <string>

enum class ESongFormat { mp3At192, wav };

// Path of a song of that many seconds at 44.1 kHz stereo in a cache folder beside the
// benchmark, made if it is not there yet. Empty on failure (with a message on stderr).
std::filesystem::path benchSong(const char* program, ESongFormat format, int seconds);

// The game's band reduction: 50 averages of 20 bins each, summed in single precision.
void averageBands(const float* spectrum, float* bands);
