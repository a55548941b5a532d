// Score keys: any music path, whatever its bytes, becomes a key that a profile line can hold and
// that gives the same path back.
#include <string>

#include "records/SettingsFile.h"
#include "platform/Utf8.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);
    const std::string key = CSettingsFile::scoreKey(path);
    FUZZ_CHECK(CSettingsFile::musicPathOfKey(key) == path);
    FUZZ_CHECK(key.find_first_of("\r\n=") == std::string::npos);
    FUZZ_CHECK(platformIsUtf8(key));
    if (!key.empty()) {
        FUZZ_CHECK(key[0] != '[' && key[0] != ';' && key[0] != ' ' && key[0] != '\t');
        FUZZ_CHECK(key.back() != ' ' && key.back() != '\t');
    }
    return 0;
}
