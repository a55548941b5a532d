// Telling UTF-8 text from other bytes. File names on Linux are bytes, and an old tool or disk can
// leave one in Latin-1; Settings.ini keeps such bytes escaped so that the file stays text.
#pragma once

#include <cstddef>
#include <string_view>

// Length of the well-formed UTF-8 sequence that starts at text[at] (1 to 4), or 0 when the byte
// there starts none: a stray continuation byte, a cut-off sequence, an overlong form, a
// surrogate or a code point past U+10FFFF.
inline size_t platformUtf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong below U+10000
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

inline bool platformIsUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = platformUtf8SequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}
