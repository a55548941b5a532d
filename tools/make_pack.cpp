// Packs files into a zip under the names given, and nothing else:
//   make_pack OUT.zip NAME=FILE [NAME=FILE ...]
// Entries get a fixed date so that the same sources give the same pack.
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>

// Builds the zip at OUT.zip plus ".part", removing any leftover one first, and renames it to
// OUT.zip only after every entry is added and zip_close has written it, so a failed run leaves no
// partial pack under the target name. Each argument is split at its first '=': the part before it
// becomes the entry name, stored as UTF-8, and the whole file named after it is read. A missing
// '=' exits with 2 and a libzip failure with 1, each after discarding the archive; every added
// entry's modification time is set to kFixedTime.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.zip NAME=FILE...\n", argv[0]);
        return 2;
    }
    std::string temporary = std::string(argv[1]) + ".part";
    std::remove(temporary.c_str());
    int error = 0;
    zip_t* archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        std::fprintf(stderr, "make_pack: can't create %s (libzip error %d)\n", temporary.c_str(), error);
        return 1;
    }
    constexpr time_t kFixedTime = 1704067200;  // 2024-01-01
    for (int i = 2; i < argc; ++i) {
        const char* equals = std::strchr(argv[i], '=');
        if (equals == nullptr) {
            std::fprintf(stderr, "make_pack: %s is not NAME=FILE\n", argv[i]);
            zip_discard(archive);
            return 2;
        }
        std::string name(argv[i], static_cast<size_t>(equals - argv[i]));
        zip_source_t* source = zip_source_file(archive, equals + 1, 0, -1);
        zip_int64_t index = source != nullptr ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            std::fprintf(stderr, "make_pack: can't add %s: %s\n", equals + 1, zip_strerror(archive));
            if (source != nullptr) zip_source_free(source);
            zip_discard(archive);
            return 1;
        }
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kFixedTime, 0);
    }
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "make_pack: can't write %s: %s\n", temporary.c_str(), zip_strerror(archive));
        zip_discard(archive);
        return 1;
    }
    if (std::rename(temporary.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "make_pack: can't move the pack to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
