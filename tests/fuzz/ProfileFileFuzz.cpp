// Settings.ini as anyone may have edited it: every key the reader finds reads without harm, and
// a write stores its value so that it reads back as given while every other byte of the file
// stays as it was (a refused write leaves the whole file alone).
//
// Input: <section> NUL <key> NUL <value> NUL <file bytes>.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ProfileFile.h"
#include "tests/fuzz/FuzzFile.h"

namespace {

std::string take(const uint8_t*& data, size_t& size) {
    const void* nul = std::memchr(data, 0, size);
    const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
    std::string part(reinterpret_cast<const char*>(data), length);
    const size_t used = nul ? length + 1 : length;
    data += used;
    size -= used;
    return part;
}

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string section = take(data, size), key = take(data, size), value = take(data, size);
    const std::string file = fuzzFolder() + "/Settings.ini";
    fuzzWriteFile(file, data, size);
    const std::string before(reinterpret_cast<const char*>(data), size);

    // Every section and key name as a plain reader sees them, in both ways of matching.
    std::string current = "x";
    for (size_t start = 0; start < before.size();) {
        size_t stop = before.find_first_of("\r\n", start);
        if (stop == std::string::npos) stop = before.size();
        const std::string line = trimmed(before.substr(start, stop - start));
        start = stop + 1;
        if (!line.empty() && line[0] == '[') {
            current = trimmed(line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1));
        } else if (size_t equals = line.find('='); equals != std::string::npos) {
            const std::string name = trimmed(line.substr(0, equals));
            platformProfileReadString(file, current, name, "default");
            platformProfileReadInt(file, current, name, 7, ProfileKeyCase::Match);
            char buffer[8];
            platformProfileReadString(file, current, name, "", buffer, sizeof buffer);
        }
    }

    errno = 0;
    const bool stored = platformProfileWriteString(file, section, key, value, ProfileKeyCase::Match);
    const std::string after = fuzzReadFile(file);
    if (!stored) {
        FUZZ_CHECK(errno == EINVAL || errno == EILSEQ || errno == EACCES);
        FUZZ_CHECK(after == before);
        return 0;
    }
    FUZZ_CHECK(platformProfileReadString(file, section, key, "\x01never", ProfileKeyCase::Match) == value);
    // The rest byte for byte: what the write took out of the old file lies within one line (the
    // value it replaced), and nothing else changed around it. UTF-16 files are compared as
    // bytes only by the reading above, since their line breaks are two bytes.
    const bool utf16 = before.size() >= 2 && ((before[0] == '\xFF' && before[1] == '\xFE') ||
                                              (before[0] == '\xFE' && before[1] == '\xFF'));
    if (!utf16) {
        size_t prefix = 0;
        while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
        size_t suffix = 0;
        while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
               before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
            ++suffix;
        const std::string removed = before.substr(prefix, before.size() - prefix - suffix);
        FUZZ_CHECK(removed.find_first_of("\r\n") == std::string::npos);
    }
    return 0;
}
