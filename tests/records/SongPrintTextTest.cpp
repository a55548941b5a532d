// The fingerprint's texts, read without Chromaprint: our own form, and Chromaprint's compact text
// that records written before it hold, which must give exactly the words Chromaprint itself
// reads from it, and nothing at all when damaged.
#include <chromaprint.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "external/FingerprintText.h"
#include "records/SongIdentity.h"
#include "tests/records/CorpusFingerprints.h"

namespace {

// What Chromaprint reads from a compact text; nothing when it refuses it.
std::optional<TSongPrint> chromaprintWords(const std::string& text, int* algorithm = nullptr) {
    uint32_t* raw = nullptr;
    int size = 0;
    int its = -1;
    std::optional<TSongPrint> words;
    if (chromaprint_decode_fingerprint(text.data(), static_cast<int>(text.size()), &raw, &size, &its, 1) == 1)
        words = TSongPrint(raw, raw + size);
    chromaprint_dealloc(raw);
    if (algorithm != nullptr) *algorithm = its;
    return words;
}

std::string chromaprintText(const TSongPrint& print, int algorithm = CHROMAPRINT_ALGORITHM_DEFAULT) {
    char* encoded = nullptr;
    int size = 0;
    std::string text;
    if (chromaprint_encode_fingerprint(print.data(), static_cast<int>(print.size()), algorithm, &encoded, &size, 1) == 1)
        text.assign(encoded, static_cast<size_t>(size));
    chromaprint_dealloc(encoded);
    return text;
}

// Words that take every path of the compact form: distances of 1 to 6 (3-bit codes alone), 7 and
// more (a 5-bit remainder), the highest bit, a word like the one before (no bit differs), and
// counts that leave each part's last byte full or partly padded.
std::vector<TSongPrint> madeUpPrints() {
    std::vector<TSongPrint> prints = {
        {0},
        {0xffffffffu},
        {0x80000000u},
        {0x80000001u, 0x80000001u, 0u, 0x40000000u},
        {1, 2, 4, 8, 16, 32, 64, 128, 256},
        {0x00000081u, 0x00008001u, 0x00800001u, 0x80000001u},
        {0x12345678u, 0x12345678u, 0x12345678u},
    };
    std::mt19937 random(11);
    for (size_t size : {1u, 2u, 3u, 5u, 8u, 13u, 484u, 968u}) {
        TSongPrint print(size);
        for (uint32_t& word : print) word = random();
        prints.push_back(print);
        // Near words, as music gives: a few bits differ from one step to the next.
        for (size_t i = 1; i < print.size(); ++i) print[i] = print[i - 1] ^ (1u << (random() % 32)) ^ (1u << (random() % 32));
        prints.push_back(print);
    }
    return prints;
}

TEST(SongPrintText, ChromaprintsCompactTextReadsAsChromaprintReadsIt) {
    for (const TCorpusFingerprint& version : kCorpusFingerprints) {
        SCOPED_TRACE(std::string(version.song) + ", " + version.version);
        const std::optional<TSongPrint> theirs = chromaprintWords(version.fingerprint);
        ASSERT_TRUE(theirs && !theirs->empty());
        EXPECT_EQ(songPrintOf(version.fingerprint), *theirs);
    }
    for (const TSongPrint& print : madeUpPrints()) {
        SCOPED_TRACE(std::to_string(print.size()) + " words, the first " + std::to_string(print[0]));
        const std::string text = chromaprintText(print);
        ASSERT_EQ(chromaprintWords(text), print);
        EXPECT_EQ(songPrintOf(text), print);
    }
}

TEST(SongPrintText, OursHoldsTheWordsAndNeverReadsAsChromaprints) {
    for (const TSongPrint& print : madeUpPrints()) {
        SCOPED_TRACE(std::to_string(print.size()) + " words, the first " + std::to_string(print[0]));
        const std::string text = songTextOf(print);
        ASSERT_EQ(text.rfind("raw1:", 0), 0u) << text;
        EXPECT_EQ(text.find_first_of(",;=\"' \t\r\n"), std::string::npos) << text;
        EXPECT_EQ(songPrintOf(text), print);
        EXPECT_EQ(fingerprintWordsOf(text), print);
        testing::internal::CaptureStderr();  // Chromaprint says why it refuses it
        EXPECT_FALSE(chromaprintWords(text)) << "Chromaprint must not mistake ours for its own";
        testing::internal::GetCapturedStderr();
    }
    // The words little-endian, in URL-safe base64: the first word's lowest byte first.
    EXPECT_EQ(songTextOf({0x00000001u}), "raw1:AQAAAA");
    EXPECT_EQ(songTextOf({0xfbffbfefu, 0x04030201u}), "raw1:77__-wECAwQ");
    EXPECT_EQ(songTextOf({}), "");
}

// Cut short anywhere, the compact text gives nothing (its count of words then says more than the
// rest holds); with a character changed it gives nothing, or exactly what Chromaprint would have
// written for the words it then gives, never words made up from a damaged part.
TEST(SongPrintText, ADamagedCompactTextGivesNothing) {
    const std::string text = kCorpusFingerprints[0].fingerprint;
    for (size_t size = 0; size < text.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(songPrintOf(text.substr(0, size)).empty());
    }
    std::mt19937 random(5);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = text;
        const size_t at = round < 64 ? static_cast<size_t>(round) : random() % text.size();
        const char now = alphabet[random() % alphabet.size()];
        if (damaged[at] == now) continue;
        damaged[at] = now;
        SCOPED_TRACE(testing::Message() << "character " << at << " made " << now);
        const TSongPrint print = songPrintOf(damaged);
        if (print.empty()) continue;
        ++decoded;
        EXPECT_EQ(chromaprintText(print), damaged);
    }
    // A changed character mostly moves bits among the codes and still reads: the property above
    // must have been put to the test.
    EXPECT_GT(decoded, 100);

    const TSongPrint words = songPrintOf(text);
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"another algorithm's", chromaprintText(words, CHROMAPRINT_ALGORITHM_TEST1)},
        {"a character beyond the alphabet", text.substr(0, 40) + "+" + text.substr(41)},
        {"standard base64's padding", text + "=="},
        {"a byte more", chromaprintText(words) + "AA"},
        {"a character more", chromaprintText(words) + "A"},
        {"no words", "AQAAAA"},
        {"a bit beyond the 32nd", "AQAAAQcf"},  // one word: the code 7 with a remainder of 31
        {"the header alone", "AQAAAQ"},
        {"nothing", ""},
        {"our prefix with nothing after it", "raw1:"},
        {"ours, a word cut short", "raw1:AQAA"},
        {"ours, a character beyond the alphabet", "raw1:AQAA+A"},
        {"ours, bits after the last byte", "raw1:AQAAAB"},
        {"ours, another version", "raw2:AQAAAA"},
    };
    for (const Case& c : cases) EXPECT_TRUE(songPrintOf(c.text).empty()) << c.what << ": " << c.text;
    // The cases above differ from texts that read by their fault alone.
    EXPECT_EQ(songPrintOf("raw1:AQAAAA"), TSongPrint{1});
    EXPECT_EQ(songPrintOf("AQAAAQcZ"), TSongPrint{0x80000000u}) << "the code 7 with a remainder of 25: the 32nd bit";
}

}  // namespace
