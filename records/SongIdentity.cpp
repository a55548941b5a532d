#include "records/SongIdentity.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "external/FingerprintText.h"

namespace {

// Far beyond the kAudioFingerprintSeconds a ride fingerprints (about 3 KB of text for a minute):
// anything longer was not written by us, and is not worth decoding.
constexpr size_t kLongestText = 1 << 20;

int steps(double seconds) { return static_cast<int>(std::lround(seconds / kSongStepSeconds)); }

// The words of a fingerprint in Chromaprint's compact text, the form records kept before ours
// (chromaprint_encode_fingerprint's, base64 on): URL-safe base64 of
//   a byte for the algorithm, the number of words in 24 bits big-endian,
//   3-bit codes, eight to three bytes from the lowest bit up, for each word's XOR with the word
//   before (the first word's with 0): for each set bit from the lowest, its distance from the one
//   before (from bit 0 for the first), then a 0 that ends the word; a distance of 7 or more is
//   a 7 here,
//   then the 5-bit remainders (distance - 7) of those 7s, packed the same way.
// Only exactly what Chromaprint writes for its default algorithm reads; anything else (another
// algorithm, a count the codes do not fill, a bit beyond the 32nd, bytes missing or left over,
// padding bits set) is empty, never guessed at.
TSongPrint compactPrintOf(const std::string& text) {
    constexpr uint8_t kDefaultAlgorithm = 1;  // Chromaprint's CHROMAPRINT_ALGORITHM_DEFAULT
    std::vector<uint8_t> bytes;
    if (!fingerprintBase64Bytes(text, bytes) || bytes.size() < 4 || bytes[0] != kDefaultAlgorithm) return {};
    const size_t count = size_t{bytes[1]} << 16 | size_t{bytes[2]} << 8 | bytes[3];
    const size_t packed = bytes.size() - 4;
    // Every word takes one code at least.
    if (count == 0 || count > packed * 8 / 3) return {};

    auto code3 = [&](size_t index) {
        const size_t bit = index * 3;
        const unsigned pair = bytes[4 + bit / 8] | (bit / 8 + 1 < packed ? bytes[4 + bit / 8 + 1] << 8 : 0u);
        return (pair >> (bit % 8)) & 7u;
    };
    // The codes up to the count-th 0.
    size_t codes = 0, ends = 0, sevens = 0;
    const size_t available = packed * 8 / 3;
    while (ends < count && codes < available) {
        const unsigned code = code3(codes++);
        if (code == 0) ++ends;
        if (code == 7) ++sevens;
    }
    if (ends < count) return {};
    const size_t normalBytes = (codes * 3 + 7) / 8;
    const size_t exceptionBytes = (sevens * 5 + 7) / 8;
    if (packed != normalBytes + exceptionBytes) return {};
    // What pads the last byte of each part is zero in anything Chromaprint wrote.
    if (codes * 3 % 8 != 0 && (bytes[4 + normalBytes - 1] >> (codes * 3 % 8)) != 0) return {};
    if (sevens * 5 % 8 != 0 && (bytes.back() >> (sevens * 5 % 8)) != 0) return {};

    const uint8_t* exceptions = bytes.data() + 4 + normalBytes;
    auto code5 = [&](size_t index) {
        const size_t bit = index * 5;
        const unsigned pair = exceptions[bit / 8] | (bit / 8 + 1 < exceptionBytes ? exceptions[bit / 8 + 1] << 8 : 0u);
        return (pair >> (bit % 8)) & 31u;
    };
    TSongPrint print;
    print.reserve(count);
    uint32_t word = 0;
    unsigned position = 0;  // of the last bit set, counting from 1
    size_t exception = 0;
    for (size_t i = 0; i < codes; ++i) {
        const unsigned code = code3(i);
        if (code == 0) {
            print.push_back(word);
            position = 0;
            continue;
        }
        position += code == 7 ? 7 + code5(exception++) : code;
        if (position > 32) return {};
        word ^= 1u << (position - 1);
    }
    return print;
}

}  // namespace

TSongPrint songPrintOf(const std::string& text) {
    if (text.empty() || text.size() > kLongestText) return {};
    if (text.starts_with(kFingerprintTextPrefix)) return fingerprintWordsOf(text);
    return compactPrintOf(text);
}

std::string songTextOf(const TSongPrint& print) {
    if (print.empty()) return {};
    return fingerprintTextOf(print.data(), print.size());
}

double songSimilarity(const TSongPrint& a, const TSongPrint& b) {
    const int maxOffset = steps(kSongMaxOffsetSeconds);
    const int minOverlap = std::max(1, steps(kSongMinOverlapSeconds));
    const int sizeA = static_cast<int>(a.size());
    const int sizeB = static_cast<int>(b.size());
    double best = 0.0;
    // Offset o lines a[i] up with b[i + o].
    for (int offset = -maxOffset; offset <= maxOffset; ++offset) {
        const int first = std::max(0, -offset);
        const int end = std::min(sizeA, sizeB - offset);
        const int overlap = end - first;
        if (overlap < minOverlap) continue;
        int64_t errors = 0;
        for (int i = first; i < end; ++i) errors += std::popcount(a[i] ^ b[i + offset]);
        best = std::max(best, 1.0 - static_cast<double>(errors) / (32.0 * overlap));
    }
    return best;
}

bool songPrintComparable(const TSongPrint& print) {
    return static_cast<int64_t>(print.size()) >= std::max(1, steps(kSongMinOverlapSeconds));
}

bool songLengthsAgree(double secondsA, double secondsB) {
    if (!std::isfinite(secondsA) || !std::isfinite(secondsB) || secondsA <= 0.0 || secondsB <= 0.0) return false;
    return std::fabs(secondsA - secondsB) <= kSongLengthToleranceSeconds;
}

bool sameSong(const TSongPrint& a, double secondsA, const TSongPrint& b, double secondsB) {
    return songLengthsAgree(secondsA, secondsB) && songSimilarity(a, b) >= kSongSimilarityThreshold;
}

bool sameSong(const TMusicIdentity& a, const TMusicIdentity& b) {
    if (!a.known() || !b.known()) return false;
    return sameSong(songPrintOf(a.fingerprint), a.seconds, songPrintOf(b.fingerprint), b.seconds);
}
