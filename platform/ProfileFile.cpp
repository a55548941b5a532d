#include "platform/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Line {
    std::string text;    // without its line break
    std::string ending;  // "\r\n", "\n", "\r", or empty for a last line without one
};

struct Contents {
    bool exists = false;
    std::vector<Line> lines;
};

enum class Kind { Blank, Comment, Section, Entry, Other };

struct Parsed {
    Kind kind = Kind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // entry value, trimmed
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(const std::string& a, const std::string& b, ProfileKeyCase keyCase) {
    if (keyCase == ProfileKeyCase::Match) return a == b;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

Parsed parse(const Line& line, bool first) {
    std::string text = line.text;
    // Editors like to put a byte-order mark in front of the first section line.
    if (first && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    Parsed parsed;
    std::string trimmed = trim(text);
    if (trimmed.empty()) {
        parsed.kind = Kind::Blank;
    } else if (trimmed[0] == ';') {
        parsed.kind = Kind::Comment;
    } else if (trimmed[0] == '[') {
        parsed.kind = Kind::Section;
        size_t close = trimmed.find(']');
        parsed.name = trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else if (size_t equals = text.find('='); equals != std::string::npos) {
        parsed.kind = Kind::Entry;
        parsed.name = trim(text.substr(0, equals));
        parsed.value = trim(text.substr(equals + 1));
    }
    return parsed;
}

// Reads the whole file. A file that is not there is empty; one that is there but can't be read
// gives nothing, so that no write replaces it with a file that lacks its other entries.
std::optional<Contents> load(const std::string& file) {
    Contents contents;
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return contents;
        return std::nullopt;
    }
    contents.exists = true;
    std::string data;
    char chunk[65536];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            close(fd);
            errno = error;
            return std::nullopt;
        }
        if (got == 0) break;
        data.append(chunk, static_cast<size_t>(got));
    }
    close(fd);

    size_t start = 0;
    while (start < data.size()) {
        size_t stop = data.find_first_of("\r\n", start);
        if (stop == std::string::npos) {
            contents.lines.push_back({data.substr(start), ""});
            break;
        }
        size_t next = stop + 1;
        if (data[stop] == '\r' && next < data.size() && data[next] == '\n') ++next;
        contents.lines.push_back({data.substr(start, stop - start), data.substr(stop, next - stop)});
        start = next;
    }
    return contents;
}

// Index of the line holding the key, or -1.
long findEntry(const Contents& contents, const std::string& section, const std::string& key,
               ProfileKeyCase keyCase) {
    bool inSection = false;
    for (size_t i = 0; i < contents.lines.size(); ++i) {
        Parsed parsed = parse(contents.lines[i], i == 0);
        if (parsed.kind == Kind::Section) {
            inSection = sameName(parsed.name, section, ProfileKeyCase::Ignore);
        } else if (inSection && parsed.kind == Kind::Entry && sameName(parsed.name, key, keyCase)) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

std::optional<std::string> findValue(const std::string& file, const std::string& section, const std::string& key,
                                     ProfileKeyCase keyCase) {
    std::string wantedSection = trim(section), wantedKey = trim(key);
    if (wantedSection.empty() || wantedKey.empty()) return std::nullopt;
    std::optional<Contents> contents = load(file);
    if (!contents) return std::nullopt;
    long index = findEntry(*contents, wantedSection, wantedKey, keyCase);
    if (index < 0) return std::nullopt;
    return parse(contents->lines[static_cast<size_t>(index)], index == 0).value;
}

bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

bool writable(const std::string& section, const std::string& key, const std::string& value) {
    std::string name = trim(section), entry = trim(key);
    if (name.empty() || hasLineBreak(section) || section.find(']') != std::string::npos) return false;
    if (entry.empty() || hasLineBreak(key) || key.find('=') != std::string::npos) return false;
    if (entry[0] == '[' || entry[0] == ';') return false;
    return !hasLineBreak(value);
}

std::string newLineOf(const Contents& contents) {
    for (const Line& line : contents.lines)
        if (!line.ending.empty()) return line.ending;
    return "\n";
}

void insertLine(Contents& contents, size_t at, const std::string& text, const std::string& newLine) {
    if (at > 0 && contents.lines[at - 1].ending.empty()) contents.lines[at - 1].ending = newLine;
    contents.lines.insert(contents.lines.begin() + static_cast<long>(at), Line{text, newLine});
}

void setValue(Contents& contents, const std::string& section, const std::string& key, const std::string& value,
              ProfileKeyCase keyCase) {
    std::string wantedSection = trim(section), wantedKey = trim(key);
    long found = findEntry(contents, wantedSection, wantedKey, keyCase);
    if (found >= 0) {
        Line& line = contents.lines[static_cast<size_t>(found)];
        size_t keep = line.text.find('=') + 1;  // the key as written, and the spacing after '='
        while (keep < line.text.size() && isBlank(line.text[keep])) ++keep;
        line.text = line.text.substr(0, keep) + value;
        return;
    }
    const std::string newLine = newLineOf(contents);
    // A new key goes after the last entry of the first section of that name.
    long sectionAt = -1, lastFilled = -1;
    for (size_t i = 0; i < contents.lines.size(); ++i) {
        Parsed parsed = parse(contents.lines[i], i == 0);
        if (parsed.kind == Kind::Section) {
            if (sectionAt >= 0) break;
            if (sameName(parsed.name, wantedSection, ProfileKeyCase::Ignore)) sectionAt = lastFilled = static_cast<long>(i);
        } else if (sectionAt >= 0 && parsed.kind != Kind::Blank) {
            lastFilled = static_cast<long>(i);
        }
    }
    if (sectionAt >= 0) {
        insertLine(contents, static_cast<size_t>(lastFilled + 1), wantedKey + "=" + value, newLine);
        return;
    }
    size_t end = contents.lines.size();
    if (end > 0 && !trim(contents.lines.back().text).empty()) insertLine(contents, end++, "", newLine);
    insertLine(contents, end, "[" + wantedSection + "]", newLine);
    insertLine(contents, end + 1, wantedKey + "=" + value, newLine);
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t wrote = write(fd, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// Writes the new contents beside the old file and renames them over it, so that a crash or a
// full disk leaves either the old file or the new one, never a mix.
bool replaceFile(const std::string& file, const Contents& contents) {
    std::string data;
    for (const Line& line : contents.lines) data += line.text + line.ending;

    struct stat old {};
    bool hadFile = stat(file.c_str(), &old) == 0;
    static unsigned serial = 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = file + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = writeAll(fd, data);
    if (ok && hadFile) ok = fchmod(fd, old.st_mode & 07777) == 0;
    if (ok) ok = fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), file.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    // Make the rename itself durable; the file is complete either way.
    size_t slash = file.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace

int32_t platformProfileReadInt(const std::string& file, const std::string& section, const std::string& key,
                               int32_t defaultValue, ProfileKeyCase keyCase) {
    std::optional<std::string> value = findValue(file, section, key, keyCase);
    if (!value || value->empty()) return defaultValue;
    size_t i = 0;
    bool negative = false;
    if ((*value)[i] == '+' || (*value)[i] == '-') negative = (*value)[i++] == '-';
    // Wraps past 32 bits, as the Win32 reader does; no score or setting comes near.
    uint32_t number = 0;
    while (i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9')
        number = number * 10u + static_cast<uint32_t>((*value)[i++] - '0');
    return static_cast<int32_t>(negative ? 0u - number : number);
}

std::string platformProfileReadString(const std::string& file, const std::string& section, const std::string& key,
                                      const std::string& defaultValue, ProfileKeyCase keyCase) {
    return findValue(file, section, key, keyCase).value_or(defaultValue);
}

uint32_t platformProfileReadString(const std::string& file, const std::string& section, const std::string& key,
                                   const std::string& defaultValue, char* buffer, uint32_t size,
                                   ProfileKeyCase keyCase) {
    if (buffer == nullptr || size == 0) return 0;
    std::string value = platformProfileReadString(file, section, key, defaultValue, keyCase);
    size_t copied = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    return static_cast<uint32_t>(copied);
}

bool platformProfileWriteString(const std::string& file, const std::string& section, const std::string& key,
                                const std::string& value, ProfileKeyCase keyCase) {
    if (!writable(section, key, value)) {
        errno = EINVAL;
        return false;
    }
    std::optional<Contents> contents = load(file);
    if (!contents) return false;
    setValue(*contents, section, key, value, keyCase);
    return replaceFile(file, *contents);
}
