// Our fingerprint is Chromaprint's default algorithm: on real music, made mono 11025 Hz by the
// ffmpeg program, it gives Chromaprint's own words, so the fingerprints that earlier versions
// stored (made by Chromaprint) still find their songs.
#include <chromaprint.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numeric>
#include <vector>

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "audio/ChromaFingerprint.h"

namespace {

std::vector<int16_t> monoAt11025(const std::string& source, const std::filesystem::path& raw) {
    if (!runFfmpeg("-i " + quoted(std::filesystem::path(source)) + " -t 60 -ac 1 -ar 11025 -f s16le " + quoted(raw)))
        return {};
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);  // little-endian, as this machine
    return samples;
}

std::vector<uint32_t> chromaprintsWords(const std::vector<int16_t>& samples) {
    ChromaprintContext* context = chromaprint_new(CHROMAPRINT_ALGORITHM_DEFAULT);
    std::vector<uint32_t> words;
    uint32_t* raw = nullptr;
    int size = 0;
    if (chromaprint_start(context, kChromaRate, 1) && chromaprint_feed(context, samples.data(), int(samples.size())) &&
        chromaprint_finish(context) && chromaprint_get_raw_fingerprint(context, &raw, &size))
        words.assign(raw, raw + size);
    chromaprint_dealloc(raw);
    chromaprint_free(context);
    return words;
}

TEST(ChromaFingerprint, GivesChromaprintsWordsOnRealMusic) {
    TempDir dir;
    const char* const songs[] = {"/usr/share/games/frozen-bubble/snd/frozen-mainzik-1p.ogg",
                                 "/usr/share/games/btanks/data/tunes/gameboy.ogg",
                                 "/usr/share/games/chromium-bsu/wav/music_game.wav"};
    for (const char* song : songs) {
        SCOPED_TRACE(song);
        if (!std::filesystem::exists(song)) continue;  // the corpus test says what is missing
        const std::vector<int16_t> samples = monoAt11025(song, dir / "mono.raw");
        ASSERT_GT(samples.size(), 11025u * 5);  // the shortest, chromium-bsu's, lasts 6.5 s
        const std::vector<uint32_t> theirs = chromaprintsWords(samples);
        CChromaFingerprint ours;
        ours.feed(samples.data(), samples.size());
        ASSERT_EQ(ours.words().size(), theirs.size());
        int differing = 0;
        for (size_t i = 0; i < theirs.size(); ++i) differing += std::popcount(ours.words()[i] ^ theirs[i]);
        // Their transform is FFmpeg's and ours FFTW's: the last bits of a float may differ, and
        // a classifier that sits on its threshold may tip. Measured: not one bit of the
        // first minute of either song, nor of the short WAV.
        EXPECT_LE(differing, int(theirs.size() * 32 / 1000)) << "bits that differ of " << theirs.size() * 32;
    }
}

// Any way of cutting the music into pieces gives the same words.
TEST(ChromaFingerprint, PiecesDoNotMatter) {
    std::vector<int16_t> samples(11025 * 20);
    uint32_t noise = 1;
    for (size_t i = 0; i < samples.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        samples[i] = static_cast<int16_t>(8000.0 * std::sin(i * 0.07 + 3 * std::sin(i * 1e-4)) + int(noise >> 22) - 512);
    }
    CChromaFingerprint whole;
    whole.feed(samples.data(), samples.size());
    ASSERT_GT(whole.words().size(), 100u);
    CChromaFingerprint pieces;
    for (size_t at = 0, piece = 1; at < samples.size(); at += piece, piece = piece * 7 % 4099 + 1)
        pieces.feed(samples.data() + at, std::min(piece, samples.size() - at));
    EXPECT_EQ(pieces.words(), whole.words());
    CChromaFingerprint tooShort;
    tooShort.feed(samples.data(), 11025 * 2);
    EXPECT_TRUE(tooShort.words().empty());
}

}  // namespace
