/*
 * Finds where MPEG audio starts in a byte source and decodes frame headers on the way. After any
 * leading tags, findMpegAudioStart scans a bounded window for a 0xFF byte whose four bytes parse
 * as a usable header, and returns the first offset where chainStartsAt can follow the frame
 * lengths from header to header. parseMpegHeader turns the header's bit fields, through the two
 * tables, into a version, layer, sample rate and frame length.
 */
#include "audio/MpegFrames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/Tags.h"

namespace {

// kbit/s by [MPEG-1?][layer - 1][index]; index 0 (free format) and 15 are not usable.
constexpr int kBitrates[2][3][16] = {
    {// MPEG-2 and 2.5
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {// MPEG-1
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}}};

// Hz by [version bits][index]; version 1 is reserved.
constexpr int kSampleRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// Succeeds only when the seek lands exactly on offset and all count bytes arrive, so a short read
// near the end counts as failure.
bool readAt(CByteSource& source, int64_t offset, void* buffer, int64_t count) {
    return source.seek(offset, SEEK_SET) == offset && source.read(buffer, count) == count;
}

// Where a chain may end early without doubt: the end of the file or a trailing tag.
bool endsCleanly(CByteSource& source, int64_t offset) {
    if (offset == source.size()) return true;
    unsigned char head[11];
    int64_t left = source.size() - offset;
    // Fewer than three bytes left cannot hold any of the three markers; at most 11 bytes are read,
    // the longest marker.
    if (left < 3 || !readAt(source, offset, head, std::min<int64_t>(left, 11))) return false;
    if (std::memcmp(head, "TAG", 3) == 0) return true;
    if (left >= 8 && std::memcmp(head, "APETAGEX", 8) == 0) return true;
    return left >= 11 && std::memcmp(head, "LYRICSBEGIN", 11) == 0;
}

bool chainStartsAt(CByteSource& source, int64_t offset, const TMpegHeader& first) {
    TMpegHeader header = first;
    int64_t next = offset;
    // frame counts the headers confirmed so far: with kMpegChainFrames at 4, the header at offset
    // and the three after it are checked, and true comes back without reading past the fourth
    // frame.
    for (int frame = 1;; ++frame) {
        next += header.frameBytes;
        if (frame >= kMpegChainFrames) return true;
        unsigned char bytes[4];
        // A lone header never passes; the chain may stop early after two or more headers, and only
        // at the file's end or a trailing tag.
        if (!readAt(source, next, bytes, 4)) return frame >= 2 && endsCleanly(source, next);
        TMpegHeader following;
        // Bitrate and padding may change between frames, but version, layer and rate index must
        // stay those of the first header.
        if (!parseMpegHeader(bytes, following) || following.version != first.version ||
            following.layer != first.layer || following.rateIndex != first.rateIndex)
            return frame >= 2 && endsCleanly(source, next);
        header = following;
    }
}

}  // namespace

bool parseMpegHeader(const unsigned char* b, TMpegHeader& header) {
    // The sync is all of byte 0 plus the top three bits of byte 1.
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
    const int version = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    const int padding = (b[2] >> 1) & 1;
    if (version == 1 || layerBits == 0 || rateIndex == 3 || (b[3] & 3) == 2) return false;
    // Layer bits 3, 2 and 1 stand for layers 1, 2 and 3.
    const int layer = 4 - layerBits;
    const int kbps = kBitrates[version == 3 ? 1 : 0][layer - 1][bitrateIndex];
    if (kbps == 0) return false;
    const int rate = kSampleRates[version][rateIndex];
    header.version = version;
    header.layer = layer;
    header.rateIndex = rateIndex;
    header.sampleRate = rate;
    // MPEG-1 layer 3 at 128 kbit/s and 44100 Hz without padding: 144 × 128000 / 44100 = 417 bytes.
    // Layer 1 counts 4-byte slots, so its padding adds four bytes.
    if (layer == 1) header.frameBytes = (12 * kbps * 1000 / rate + padding) * 4;
    else if (layer == 3 && version != 3) header.frameBytes = 72 * kbps * 1000 / rate + padding;
    else header.frameBytes = 144 * kbps * 1000 / rate + padding;
    // The next header must begin past this one's four bytes.
    return header.frameBytes > 4;
}

int64_t findMpegAudioStart(CByteSource& source) {
    const int64_t start = leadingTagsEnd(source);
    if (start >= source.size()) return -1;

    // Room for kMpegLeadingJunk bytes of junk plus the four of a header starting on the last of
    // them, less when the file is shorter.
    std::vector<unsigned char> window(static_cast<size_t>(std::min<int64_t>(source.size() - start, kMpegLeadingJunk + 4)));
    if (!readAt(source, start, window.data(), static_cast<int64_t>(window.size()))) return -1;
    for (size_t i = 0; i + 4 <= window.size(); ++i) {
        if (window[i] != 0xFF) continue;
        TMpegHeader header;
        if (!parseMpegHeader(&window[i], header)) continue;
        const int64_t offset = start + static_cast<int64_t>(i);
        if (chainStartsAt(source, offset, header)) return offset;
    }
    return -1;
}
