/*
 * Turns Chromaprint's compressed text fingerprints into arrays of 32-bit words and back, and
 * decides whether two recordings are the same song. songPrintOf and songTextOf wrap the library's
 * decode and encode in base64 mode, and each hands back an empty result on any failure.
 * songSimilarity slides one word array against the other and keeps the best share of agreeing
 * bits. sameSong joins that score with a check that the two lengths are close.
 */
#include "launcher/SongIdentity.h"

#include <chromaprint.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace {

// Far beyond the kAudioFingerprintSeconds a ride fingerprints (about 5 KB of text for two
// minutes): anything longer was not written by us, and is not worth decoding.
constexpr size_t kLongestText = 1 << 20;

// Rounds to the nearest whole number of fingerprint words with lround, so a half step rounds away
// from zero.
int steps(double seconds) { return static_cast<int>(std::lround(seconds / kSongStepSeconds)); }

}  // namespace

TSongPrint songPrintOf(const std::string& text) {
    if (text.empty() || text.size() > kLongestText) return {};
    uint32_t* raw = nullptr;
    int size = 0;
    int algorithm = -1;
    // The final 1 asks for base64 text. The library allocates raw, which must go back through
    // chromaprint_dealloc even when its words are rejected.
    const int decoded =
        chromaprint_decode_fingerprint(text.data(), static_cast<int>(text.size()), &raw, &size, &algorithm, 1);
    TSongPrint print;
    // Words of another algorithm mean something else: comparing them with ours would be noise.
    if (decoded == 1 && raw != nullptr && size > 0 && algorithm == CHROMAPRINT_ALGORITHM_DEFAULT)
        print.assign(raw, raw + size);
    if (raw != nullptr) chromaprint_dealloc(raw);
    return print;
}

std::string songTextOf(const TSongPrint& print) {
    if (print.empty() || print.size() > static_cast<size_t>(INT_MAX)) return {};
    char* encoded = nullptr;
    int size = 0;
    std::string text;
    if (chromaprint_encode_fingerprint(print.data(), static_cast<int>(print.size()), CHROMAPRINT_ALGORITHM_DEFAULT,
                                       &encoded, &size, 1) == 1 &&
        encoded != nullptr)
        text.assign(encoded, static_cast<size_t>(size));
    if (encoded != nullptr) chromaprint_dealloc(encoded);
    return text;
}

// Example: with 100 overlapping words and 320 differing bits, an offset scores 1 - 320/3200 = 0.9.
// Offsets whose overlap falls under minOverlap are skipped, so an empty or undecodable print
// scores 0.0.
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

bool songLengthsAgree(double secondsA, double secondsB) {
    // A NaN, infinite, zero or negative length never agrees, which makes sameSong false whatever
    // the prints say.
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
