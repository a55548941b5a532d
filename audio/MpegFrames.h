// Finding MPEG audio the way a player would trust it: a chain of frame headers that point at
// each other, starting where the audio data starts. A frame sync is only eleven set bits, so
// module samples, compressed data and random bytes are full of them; a chain of several
// frames whose lengths lead exactly from one header to the next is not.
#pragma once

#include <cstdint>

#include "audio/ByteSource.h"

struct TMpegHeader {
    int version = 0;     // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1 (the header's own bits)
    int layer = 0;       // 1, 2 or 3
    int rateIndex = 0;   // into the version's table of sample rates
    int sampleRate = 0;  // Hz
    int frameBytes = 0;  // header included
};

// Reads a 4-byte frame header; false for anything that is not a usable one (reserved version,
// layer, rate or emphasis, free-format or bad bitrate).
bool parseMpegHeader(const unsigned char* bytes, TMpegHeader& header);

// Byte offset of the first frame of MPEG audio, or -1 when the source is not MPEG audio.
// Leading ID3v2 and APE tags are skipped; after them at most a little junk may come before
// a chain of kMpegChainFrames consistent frames (or a shorter chain that ends the file).
int64_t findMpegAudioStart(CByteSource& source);

constexpr int kMpegChainFrames = 4;
constexpr int64_t kMpegLeadingJunk = 32 * 1024;
