// Fingerprint texts as Songs.ini holds them, ours and Chromaprint's compact text of older
// records: any bytes read as nothing or as words, and words read back from our text unchanged.
#include <string>

#include "records/SongIdentity.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TSongPrint print = songPrintOf(text);
    if (print.empty()) return 0;
    const std::string ours = songTextOf(print);
    FUZZ_CHECK(songPrintOf(ours) == print);
    // Our form reads only as written, so a text of it that reads is the one we would write.
    if (text.starts_with("raw1:")) FUZZ_CHECK(ours == text);
    FUZZ_CHECK(ours.find_first_of(",\r\n=; \t\"'") == std::string::npos);
    return 0;
}
