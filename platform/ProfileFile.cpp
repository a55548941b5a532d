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

#include "platform/ReplaceFile.h"
#include "platform/Utf8.h"

namespace {

struct Line {
    std::string text;    // without its line break
    std::string ending;  // "\r\n", "\n", "\r", or empty for a last line without one
};

enum class Encoding { Bytes, Utf16LE, Utf16BE };

struct Contents {
    bool exists = false;
    Encoding encoding = Encoding::Bytes;  // the lines are UTF-8 whenever the file is UTF-16
    // False when writing the lines back would not give the file's own bytes for the lines it
    // keeps: a NUL byte, or UTF-16 that does not decode cleanly.
    bool exact = true;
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

bool isQuote(char c) { return c == '"' || c == '\''; }

bool quoted(const std::string& text) { return text.size() >= 2 && isQuote(text.front()) && text.front() == text.back(); }

// A value as read: one pair of matching quotes around it is not part of it, as with Win32.
std::string unquote(const std::string& value) { return quoted(value) ? value.substr(1, value.size() - 2) : value; }

// A value as written: as it is, unless reading would take off its outer blanks or quotes; then
// it goes inside quotes of its own, which the reader takes off again.
std::string quoteIfNeeded(const std::string& value) {
    if (value.empty()) return value;
    if (isBlank(value.front()) || isBlank(value.back()) || quoted(value)) return '"' + value + '"';
    return value;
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
        parsed.value = unquote(trim(text.substr(equals + 1)));
    }
    return parsed;
}

void appendUtf8(std::string& text, uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 after its byte-order mark, as UTF-8. What does not decode (a lone surrogate, an odd
// last byte) reads as U+FFFD and makes the result inexact.
std::string decodeUtf16(const std::string& data, bool bigEndian, bool& exact) {
    auto unit = [&](size_t i) -> uint32_t {
        const auto first = static_cast<unsigned char>(data[i]), second = static_cast<unsigned char>(data[i + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    std::string text;
    for (size_t i = 2; i + 1 < data.size(); i += 2) {
        uint32_t code = unit(i);
        if (code >= 0xD800 && code <= 0xDBFF && i + 3 < data.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
            exact = false;
        }
        if (code == 0) exact = false;
        appendUtf8(text, code);
    }
    if (data.size() % 2 != 0) {
        appendUtf8(text, 0xFFFD);
        exact = false;
    }
    return text;
}

// The lines' UTF-8 as UTF-16 with its byte-order mark. Only valid UTF-8 comes here (the writer
// checks), so a stray byte is never more than one unit.
std::string encodeUtf16(const std::string& text, bool bigEndian) {
    std::string data;
    auto put = [&](uint32_t unit) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        data += bigEndian ? high : low;
        data += bigEndian ? low : high;
    };
    put(0xFEFF);
    for (size_t at = 0; at < text.size();) {
        const size_t length = std::max<size_t>(platformUtf8SequenceLength(text, at), 1);
        uint32_t code = static_cast<unsigned char>(text[at]);
        if (length > 1) code &= 0x7Fu >> length;
        for (size_t i = 1; i < length; ++i) code = code << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
        at += length;
    }
    return data;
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

    // Some Windows editors save UTF-16 with a byte-order mark; such a file is read as text and
    // written back in its own encoding. Anything else is bytes, as the 8-bit functions see it.
    if (data.compare(0, 2, "\xFF\xFE") == 0 || data.compare(0, 2, "\xFE\xFF") == 0) {
        const bool bigEndian = data[0] == '\xFE';
        contents.encoding = bigEndian ? Encoding::Utf16BE : Encoding::Utf16LE;
        data = decodeUtf16(data, bigEndian, contents.exact);
    } else if (data.find('\0') != std::string::npos) {
        contents.exact = false;  // no text file of ours; appending lines to it would make a mix
    }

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
        line.text = line.text.substr(0, keep) + quoteIfNeeded(value);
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
        insertLine(contents, static_cast<size_t>(lastFilled + 1), wantedKey + "=" + quoteIfNeeded(value), newLine);
        return;
    }
    size_t end = contents.lines.size();
    if (end > 0 && !trim(contents.lines.back().text).empty()) insertLine(contents, end++, "", newLine);
    insertLine(contents, end, "[" + wantedSection + "]", newLine);
    insertLine(contents, end + 1, wantedKey + "=" + quoteIfNeeded(value), newLine);
}

// Writes the new contents whole or not at all (platform/ReplaceFile.h); under the folder's lock,
// which the caller has held since it read the file.
bool replaceFile(const std::string& file, const Contents& contents, const PlatformFolderLock& lock) {
    std::string data;
    for (const Line& line : contents.lines) data += line.text + line.ending;
    if (contents.encoding != Encoding::Bytes) data = encodeUtf16(data, contents.encoding == Encoding::Utf16BE);
    return platformReplaceFile(file, data, lock);
}

}  // namespace

int32_t platformProfileReadInt(const std::string& file, const std::string& section, const std::string& key,
                               int32_t defaultValue, ProfileKeyCase keyCase) {
    std::optional<std::string> value = findValue(file, section, key, keyCase);
    return value ? platformProfileIntOf(*value, defaultValue) : defaultValue;
}

std::vector<TProfileEntry> platformProfileReadSection(const std::string& file, const std::string& section) {
    return platformProfileReadSections(file, {section}).front();
}

std::vector<std::vector<TProfileEntry>> platformProfileReadSections(const std::string& file,
                                                                    const std::vector<std::string>& sections) {
    std::vector<std::vector<TProfileEntry>> entries(sections.size());
    std::optional<Contents> contents = load(file);
    if (!contents) return entries;
    std::vector<std::string> wanted;
    for (const std::string& section : sections) wanted.push_back(trim(section));
    std::vector<TProfileEntry>* into = nullptr;
    for (size_t i = 0; i < contents->lines.size(); ++i) {
        Parsed parsed = parse(contents->lines[i], i == 0);
        if (parsed.kind == Kind::Section) {
            into = nullptr;
            for (size_t s = 0; s < wanted.size() && into == nullptr; ++s)
                if (!wanted[s].empty() && sameName(parsed.name, wanted[s], ProfileKeyCase::Ignore)) into = &entries[s];
        } else if (into != nullptr && parsed.kind == Kind::Entry && !parsed.name.empty()) {
            into->push_back({parsed.name, parsed.value});
        }
    }
    return entries;
}

int32_t platformProfileIntOf(const std::string& value, int32_t defaultValue) {
    if (value.empty()) return defaultValue;
    size_t i = 0;
    bool negative = false;
    if (value[i] == '+' || value[i] == '-') negative = value[i++] == '-';
    // Wraps past 32 bits, as the Win32 reader does; no score or setting comes near.
    uint32_t number = 0;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9')
        number = number * 10u + static_cast<uint32_t>(value[i++] - '0');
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
    return platformProfileUpdateString(
        file, section, key, [&value](const std::optional<std::string>&) { return value; }, keyCase);
}

bool platformProfileUpdateString(const std::string& file, const std::string& section, const std::string& key,
                                 const ProfileDecision& decide, ProfileKeyCase keyCase) {
    if (!writable(section, key, "")) {
        errno = EINVAL;
        return false;
    }
    // Read again under the lock: what another launcher stored a moment ago stays.
    PlatformFolderLock lock(file);
    std::optional<Contents> contents = load(file);
    if (!contents) return false;
    std::optional<std::string> stored;
    const long index = findEntry(*contents, trim(section), trim(key), keyCase);
    if (index >= 0) stored = parse(contents->lines[static_cast<size_t>(index)], index == 0).value;
    const std::optional<std::string> decided = decide(stored);
    if (!decided) return true;
    const std::string& value = *decided;
    if (!writable(section, key, value)) {
        errno = EINVAL;
        return false;
    }
    // The new file replaces the old one by a rename, which the old one's mode would not stop; a
    // file the player has made read-only is left alone, as the Win32 functions leave it.
    if (contents->exists && faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return false;
    // Never a file of two encodings: a UTF-16 file takes only what UTF-16 can hold.
    const bool utf16 = contents->encoding != Encoding::Bytes;
    if (!contents->exact || (utf16 && !(platformIsUtf8(section) && platformIsUtf8(key) && platformIsUtf8(value)))) {
        errno = EILSEQ;
        return false;
    }
    setValue(*contents, section, key, value, keyCase);
    return replaceFile(file, *contents, lock);
}
