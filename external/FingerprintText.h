// The text audioFingerprint gives (Audio.h) and Songs.ini keeps: "raw1:", then the fingerprint's
// 32-bit words, each little-endian, in URL-safe base64 without padding. Its readers need no
// fingerprinting library: the launcher compares fingerprints without loading one. The prefix says
// which form and which version of it a text is; no Chromaprint compact text (the form records
// written before this one hold) can start with it, since ':' is not in base64's alphabet. The
// text holds no comma, blank, quote or '=', so it fits a field of a profile line as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kFingerprintTextPrefix = "raw1:";

namespace fingerprint_text {

inline constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

inline int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace fingerprint_text

// URL-safe base64 without padding.
inline std::string fingerprintBase64(const uint8_t* bytes, size_t count) {
    using fingerprint_text::kAlphabet;
    std::string text;
    text.reserve((count * 4 + 2) / 3);
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const uint32_t group = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) text += kAlphabet[(group >> shift) & 63];
    }
    if (count - i == 1) {
        text += kAlphabet[bytes[i] >> 2];
        text += kAlphabet[(bytes[i] & 3) << 4];
    } else if (count - i == 2) {
        const uint32_t group = uint32_t{bytes[i]} << 8 | bytes[i + 1];
        text += kAlphabet[group >> 10];
        text += kAlphabet[(group >> 4) & 63];
        text += kAlphabet[(group & 15) << 2];
    }
    return text;
}

// The bytes of URL-safe base64 without padding, exactly as fingerprintBase64 writes them: false
// for a character outside the alphabet, a length no whole number of bytes gives, or bits set
// after the last byte (a text damaged or made by something else).
inline bool fingerprintBase64Bytes(std::string_view text, std::vector<uint8_t>& bytes) {
    if (text.size() % 4 == 1) return false;
    bytes.clear();
    bytes.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int held = 0;
    for (char c : text) {
        const int value = fingerprint_text::sextet(c);
        if (value < 0) return false;
        bits = (bits << 6 | static_cast<uint32_t>(value)) & 0xffffff;
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<uint8_t>(bits >> held));
        }
    }
    return (bits & ((1u << held) - 1)) == 0;
}

inline std::string fingerprintTextOf(const uint32_t* words, size_t count) {
    std::vector<uint8_t> bytes;
    bytes.reserve(count * 4);
    for (size_t i = 0; i < count; ++i)
        for (int shift : {0, 8, 16, 24}) bytes.push_back(static_cast<uint8_t>(words[i] >> shift));
    return std::string(kFingerprintTextPrefix) + fingerprintBase64(bytes.data(), bytes.size());
}

// The words of a text of this form; empty when it is none (another form, or damaged), or holds
// no word.
inline std::vector<uint32_t> fingerprintWordsOf(std::string_view text) {
    if (!text.starts_with(kFingerprintTextPrefix)) return {};
    std::vector<uint8_t> bytes;
    if (!fingerprintBase64Bytes(text.substr(kFingerprintTextPrefix.size()), bytes) || bytes.size() % 4 != 0) return {};
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t{bytes[4 * i]} | uint32_t{bytes[4 * i + 1]} << 8 | uint32_t{bytes[4 * i + 2]} << 16 |
                   uint32_t{bytes[4 * i + 3]} << 24;
    return words;
}
