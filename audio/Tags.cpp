#include "audio/Tags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool readAt(CByteSource& source, int64_t offset, void* buffer, int64_t count) {
    return source.seek(offset, SEEK_SET) == offset && source.read(buffer, count) == count;
}

// Size of the ID3v2 or APE tag at offset, or 0 when there is none.
int64_t tagSizeAt(CByteSource& source, int64_t offset) {
    unsigned char head[32];
    if (!readAt(source, offset, head, 10)) return 0;
    if (std::memcmp(head, "ID3", 3) == 0 && head[3] != 0xFF && head[4] != 0xFF &&
        ((head[6] | head[7] | head[8] | head[9]) & 0x80) == 0) {
        int64_t body = (int64_t(head[6]) << 21) | (int64_t(head[7]) << 14) | (int64_t(head[8]) << 7) | head[9];
        const bool footer = (head[5] & 0x10) != 0;
        return 10 + body + (footer ? 10 : 0);
    }
    if (readAt(source, offset, head, 32) && std::memcmp(head, "APETAGEX", 8) == 0) {
        // The size counts the items and the footer, not the 32-byte header in front.
        uint32_t size = uint32_t(head[12]) | uint32_t(head[13]) << 8 | uint32_t(head[14]) << 16 | uint32_t(head[15]) << 24;
        return 32 + int64_t(size);
    }
    return 0;
}

uint32_t littleEndian32(const unsigned char* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Size of the tag that ends at end and begins no earlier than start, or 0 when there is none.
// A tag whose size points before start is not one: that was music that happened to end that way.
int64_t tagSizeBefore(CByteSource& source, int64_t start, int64_t end) {
    const int64_t room = end - start;
    unsigned char tail[32];
    if (room >= 128 && readAt(source, end - 128, tail, 3) && std::memcmp(tail, "TAG", 3) == 0) return 128;
    if (room >= 32 && readAt(source, end - 32, tail, 32) && std::memcmp(tail, "APETAGEX", 8) == 0) {
        // The footer's size counts the items and the footer; the header, when flagged, comes on top.
        const int64_t size = littleEndian32(tail + 12);
        const int64_t whole = size + ((littleEndian32(tail + 20) & 0x80000000u) != 0 ? 32 : 0);
        return size >= 32 && whole <= room ? whole : 0;
    }
    if (room >= 20 && readAt(source, end - 10, tail, 10) && std::memcmp(tail, "3DI", 3) == 0 && tail[3] != 0xFF &&
        tail[4] != 0xFF && ((tail[6] | tail[7] | tail[8] | tail[9]) & 0x80) == 0) {
        const int64_t body = (int64_t(tail[6]) << 21) | (int64_t(tail[7]) << 14) | (int64_t(tail[8]) << 7) | tail[9];
        return 20 + body <= room ? 20 + body : 0;
    }
    if (room >= 15 + 11 && readAt(source, end - 15, tail, 15) && std::memcmp(tail + 6, "LYRICS200", 9) == 0) {
        // Six decimal digits: the bytes from LYRICSBEGIN up to the digits themselves.
        int64_t size = 0;
        for (int i = 0; i < 6; ++i) {
            if (tail[i] < '0' || tail[i] > '9') return 0;
            size = size * 10 + (tail[i] - '0');
        }
        const int64_t whole = size + 15;
        return whole <= room && readAt(source, end - whole, tail, 11) && std::memcmp(tail, "LYRICSBEGIN", 11) == 0 ? whole
                                                                                                                  : 0;
    }
    if (room >= 20 && readAt(source, end - 9, tail, 9) && std::memcmp(tail, "LYRICSEND", 9) == 0) {
        // The first Lyrics3 has no size; its text is at most 5100 bytes, so its start is near.
        std::vector<unsigned char> window(static_cast<size_t>(std::min<int64_t>(room, 5100 + 20)));
        const int64_t from = end - static_cast<int64_t>(window.size());
        if (!readAt(source, from, window.data(), static_cast<int64_t>(window.size()))) return 0;
        for (size_t i = window.size() - 20 + 1; i-- > 0;)
            if (std::memcmp(&window[i], "LYRICSBEGIN", 11) == 0) return end - (from + static_cast<int64_t>(i));
    }
    return 0;
}

// Some taggers write two or three tags in a row; more than a handful is not a music file.
constexpr int kMostTags = 8;

}  // namespace

int64_t leadingTagsEnd(CByteSource& source) {
    int64_t start = 0;
    for (int tags = 0; tags < kMostTags; ++tags) {
        int64_t size = tagSizeAt(source, start);
        if (size == 0) break;
        start += size;
    }
    return start;
}

int64_t trailingTagsStart(CByteSource& source, int64_t start) {
    int64_t end = source.size();
    for (int tags = 0; tags < kMostTags && end > start; ++tags) {
        const int64_t size = tagSizeBefore(source, start, end);
        if (size == 0) break;
        end -= size;
    }
    return end;
}
