// Which mono mix of a stereo pair the spectrum reads: the mean of the channels, unless the mean
// cancels the music. Channels that are inverted copies of each other (a surround effect, an old
// "wide stereo" master) leave next to nothing in their mean, and their half difference holds
// the song; ordinary stereo, however wide, keeps most of its energy in the mean and reads it,
// bit for bit as it always did.
//
// Decided over spans of the song, not per spectrum: fed every frame in order from the song's
// first, it turns to the difference once the difference has carried three times the mean's
// energy over the last 2 s, and back once it carries less than the mean, both looked at only when
// a half-second block is complete. Three times is channels whose correlation is below -0.5: held
// for two seconds, that is one channel playing the other upside down. Uncorrelated channels (hard
// panning, one channel silent) carry the same in both, ordinary mixes far less in the difference
// (at most 1.3 times the mean over any 2 s of the real-file corpus, 0.03 to 0.3 typically), and
// an inverted copy of a song carries the inverse of its song's ratio. So the choice never flips
// from one snapshot to the next within a passage, and it is the same for any reader that has
// consumed the same frames: the analysis and the ride's ticks read the same mix at the same place.
#pragma once

#include <array>
#include <cstdint>

// False only while a benchmark measures the mean alone (audioSetStereoDifference).
bool stereoDifferenceAllowed();

class CStereoMix {
public:
    explicit CStereoMix(int rate) : blockFrames(rate > 1 ? rate / 2 : 1) {}

    // Interleaved 16-bit stereo frames, the next ones of the song.
    void add(const int16_t* frames, int64_t count) {
        for (int64_t n = 0; n < count; ++n) {
            const int64_t sum = int64_t{frames[2 * n]} + frames[2 * n + 1];
            const int64_t difference = int64_t{frames[2 * n]} - frames[2 * n + 1];
            blockSum += sum * sum;
            blockDifference += difference * difference;
            if (++inBlock == blockFrames) endBlock();
        }
    }

    // True while the spectrum should read the half difference of the channels.
    bool difference() const { return useDifference && stereoDifferenceAllowed(); }

private:
    static constexpr int kSpanBlocks = 4;          // 2 s
    static constexpr int64_t kTurnTo = 3;          // the difference's energy over the mean's
    static constexpr int64_t kTurnBack = 1;
    // Below this mean square of the difference (about -76 dB of full scale) the span is quiet:
    // the choice stays as it was, so silence never turns it.
    static constexpr int64_t kQuietPerFrame = 64;

    void endBlock() {
        spanSum[cursor] = blockSum;
        spanDifference[cursor] = blockDifference;
        cursor = (cursor + 1) % kSpanBlocks;
        if (filled < kSpanBlocks) ++filled;
        blockSum = blockDifference = 0;
        inBlock = 0;
        int64_t sum = 0, difference = 0;
        for (int b = 0; b < kSpanBlocks; ++b) {
            sum += spanSum[static_cast<size_t>(b)];
            difference += spanDifference[static_cast<size_t>(b)];
        }
        if (difference <= kQuietPerFrame * blockFrames * filled) return;
        if (!useDifference && difference >= kTurnTo * sum) useDifference = true;
        else if (useDifference && difference < kTurnBack * sum) useDifference = false;
    }

    int64_t blockFrames;
    int64_t inBlock = 0;
    int64_t blockSum = 0;         // energies of the block being filled
    int64_t blockDifference = 0;
    std::array<int64_t, kSpanBlocks> spanSum{};  // of the last complete blocks
    std::array<int64_t, kSpanBlocks> spanDifference{};
    int cursor = 0;
    int filled = 0;
    bool useDifference = false;
};
