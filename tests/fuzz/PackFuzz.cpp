// The resource pack: a zip of any shape. Every entry it names is read (or refused with a
// reason), and what reads is handed to the loader its name asks for, as the engine does.
#include <zip.h>

#include <string>
#include <vector>

#include "engine/Pack.h"
#include "tests/fuzz/FuzzFile.h"

bool fuzzLoad(const std::string& kind, const std::vector<uint8_t>& bytes);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string pack = fuzzFolder() + "/data.zip";
    fuzzWriteFile(pack, data, size);
    // The names as libzip lists them, without its consistency checks, so that the reader's
    // own refusal of a pack whose two lists disagree is exercised too.
    std::vector<std::string> names{"star.png"};
    int code = 0;
    if (zip_t* archive = zip_open(pack.c_str(), ZIP_RDONLY, &code)) {
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count && i < 8; ++i)
            if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW)) names.push_back(name);
        zip_discard(archive);
    }
    for (const std::string& name : names) {
        std::vector<uint8_t> entry;
        std::string error;
        const bool read = readPackEntry(pack, name, entry, error);
        FUZZ_CHECK(read || !error.empty());
        FUZZ_CHECK(entry.size() <= kMaxEntryBytes);
        const size_t dot = name.rfind('.');
        if (read && dot != std::string::npos) fuzzLoad(name.substr(dot + 1), entry);
    }
    return 0;
}
