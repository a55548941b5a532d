// FFmpeg's decoder lives in a plugin of its own, audio/libsonorail-ffmpeg.so beside the
// program, loaded the first time a file gets as far as FFmpeg. Linked into the program,
// FFmpeg's libraries and their codecs' own (some 130 shared libraries) made every start of the
// game 20 MB bigger and tens of milliseconds slower, for the few songs that need them; as a
// plugin they still show up as its dependencies where a package is built.
#pragma once

#include "audio/Decoder.h"

#include <cstddef>

// The plugin's one export: a decoder for the source, or null with why it is not one written to
// why (whySize bytes at most, with its terminating zero). The source is the plugin's either way
// and released on failure.
using TOpenFfmpegDecoder = CDecoder* (*)(CByteSource* source, char* why, size_t whySize);
inline constexpr const char* kFfmpegPluginEntry = "sonorailOpenFfmpegStream";
inline constexpr const char* kFfmpegPluginFile = "audio/libsonorail-ffmpeg.so";
