#include "records/SettingsFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/PlayerFiles.h"
#include "platform/ProfileFile.h"
#include "platform/Utf8.h"

namespace {

constexpr const char* kFileName = kSettingsFileName;
constexpr const char* kSystem = "System";
constexpr const char* kScore = "Score";
constexpr int32_t kNeverRidden = -1;

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

CSettingsFile::CSettingsFile(std::string folder) : programFolder(std::move(folder)) {}

std::string CSettingsFile::programFile() const { return programFolder + kFileName; }

std::string CSettingsFile::configFile() const {
    std::string folder = platformConfigFolder();
    return folder.empty() ? "" : folder + kFileName;
}

std::string CSettingsFile::readPath() const {
    if (platformFilesBesideProgram(programFolder)) return programFile();
    std::string config = configFile();
    // Until something has been written there, a file shipped beside the program still counts.
    return !config.empty() && exists(config) ? config : programFile();
}

std::string CSettingsFile::writePath() const {
    if (platformFilesBesideProgram(programFolder)) return programFile();
    std::string config = configFile();
    if (config.empty()) return programFile();  // no home either: let the write fail and say so
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(config).parent_path(), error);
    if (!exists(config) && exists(programFile())) {
        // The copy is the player's own file now, whatever mode the shipped one had.
        if (std::filesystem::copy_file(programFile(), config, error))
            std::filesystem::permissions(config, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, error);
    }
    return config;
}

int32_t CSettingsFile::readSystemInt(const std::string& key, int32_t defaultValue) const {
    return platformProfileReadInt(readPath(), kSystem, key, defaultValue);
}

std::string CSettingsFile::readSystemString(const std::string& key, const std::string& defaultValue) const {
    return platformProfileReadString(readPath(), kSystem, key, defaultValue);
}

bool CSettingsFile::writeSystem(const std::string& key, const std::string& value) const {
    return platformProfileWriteString(writePath(), kSystem, key, value);
}

std::string CSettingsFile::scoreSection(TRideLevel level) {
    if (level == TRideLevel::Standard) return kScore;
    return std::string(kScore) + ' ' + rideLevelName(level);
}

int32_t CSettingsFile::scoreLookup(const std::string& musicPath, TRideLevel level) const {
    if (musicPath.empty()) return kNeverRidden;
    // Paths on Linux differ by letter case alone, so their keys must too.
    return platformProfileReadInt(readPath(), scoreSection(level), scoreKey(musicPath), kNeverRidden,
                                  ProfileKeyCase::Match);
}

bool CSettingsFile::scoreStore(const std::string& musicPath, int32_t score, TRideLevel level) const {
    if (musicPath.empty()) {
        errno = EINVAL;
        return false;
    }
    // Compared with the best as stored at the moment of writing: a better score another
    // launcher stored since this one was read stays.
    return platformProfileUpdateString(
        writePath(), scoreSection(level), scoreKey(musicPath),
        [score](const std::optional<std::string>& stored) -> std::optional<std::string> {
            const int32_t best = stored ? platformProfileIntOf(*stored, kNeverRidden) : kNeverRidden;
            if (best != kNeverRidden && best >= score) return std::nullopt;
            return std::to_string(score);
        },
        ProfileKeyCase::Match);
}

std::string CSettingsFile::scoreKey(const std::string& musicPath) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    size_t leading = 0, trailing = musicPath.size();
    while (leading < musicPath.size() && isBlank(musicPath[leading])) ++leading;
    while (trailing > leading && isBlank(musicPath[trailing - 1])) --trailing;

    std::string key;
    key.reserve(musicPath.size());
    for (size_t i = 0; i < musicPath.size();) {
        char c = musicPath[i];
        // A name from an old Latin-1 disk is bytes that are not UTF-8; escaped, they keep the
        // file text that any editor (and a UTF-16 Settings.ini) can hold.
        size_t length = platformUtf8SequenceLength(musicPath, i);
        if (length > 1) {
            key.append(musicPath, i, length);
            i += length;
            continue;
        }
        bool escape = length == 0 || c == '%' || c == '=' || c == '\n' || c == '\r' || i < leading || i >= trailing ||
                      (i == 0 && (c == '[' || c == ';'));
        ++i;
        if (!escape) {
            key += c;
            continue;
        }
        char code[4];
        std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
        key += code;
    }
    return key;
}

std::string CSettingsFile::musicPathOfKey(const std::string& key) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string path;
    path.reserve(key.size());
    for (size_t i = 0; i < key.size(); ++i) {
        // Every '%' of a path was escaped, so "%XX" is always one byte; anything else, from a
        // file edited by hand, stays as it is.
        if (key[i] == '%' && i + 2 < key.size() && hex(key[i + 1]) >= 0 && hex(key[i + 2]) >= 0) {
            path += static_cast<char>(hex(key[i + 1]) << 4 | hex(key[i + 2]));
            i += 2;
        } else {
            path += key[i];
        }
    }
    return path;
}
