#include "engine/Pack.h"

#include <zip.h>

#include <memory>

namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

bool readPackEntry(const std::string& pack, const std::string& entry, std::vector<uint8_t>& data,
                   std::string& error) {
    data.clear();
    int code = 0;
    // Consistency checks make libzip compare the central directory with the local headers, so
    // a pack whose two lists disagree is refused instead of half read.
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(pack.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (archive == nullptr) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, code);
        error = std::string("can't open the pack: ") + zip_error_strerror(&reason);
        zip_error_fini(&reason);
        return false;
    }
    zip_int64_t index = zip_name_locate(archive.get(), entry.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0) {
        error = "the pack has no such entry";
        return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
        error = std::string("can't read the entry's size: ") + zip_strerror(archive.get());
        return false;
    }
    if (stat.size > kMaxEntryBytes) {
        error = "the entry declares " + std::to_string(stat.size) + " bytes, more than the " +
                std::to_string(kMaxEntryBytes >> 20) + " MiB a resource may have";
        return false;
    }
    std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (file == nullptr) {
        error = std::string("can't open the entry: ") + zip_strerror(archive.get());
        return false;
    }
    // Never more than the declared size plus one byte: data that runs on past its size is as
    // broken as data that stops short, and neither may make us allocate more.
    data.resize(static_cast<size_t>(stat.size) + 1);
    size_t got = 0;
    while (got < data.size()) {
        zip_int64_t n = zip_fread(file.get(), data.data() + got, data.size() - got);
        if (n < 0) {
            error = std::string("the entry's data is damaged: ") + zip_file_strerror(file.get());
            data.clear();
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != stat.size) {
        error = "the entry holds " + std::to_string(got) + (got > stat.size ? "+" : "") + " bytes, not the " +
                std::to_string(stat.size) + " it declares";
        data.clear();
        return false;
    }
    data.resize(got);
    return true;
}
