// Private profile (INI) files, read and written the way the Win32 profile functions do it:
//
//   [Section]
//   key=value
//
// Section and key names match without regard to letter case (keys may ask for an exact match),
// spaces and tabs around names and values are not part of them, nor is one pair of matching
// double or single quotes around a value, lines starting with ';' are comments, and CRLF, LF and
// CR line endings all read. A missing file, section or key reads as the default. A write creates
// what is missing, replaces an existing value in place and keeps every other line as it was.
// Values are written as given, except that one whose outer blanks or quotes reading would take
// off is written inside a pair of double quotes.
//
// Names and values are bytes, read and written as they are (UTF-8 in practice). A file that
// starts with a UTF-16 byte-order mark, as some Windows editors save it, is read as UTF-16 and
// written back as UTF-16 with the same mark and byte order.
//
// A write never leaves a half-written file: the whole new file goes to a temporary file in the
// same folder, is flushed to disk and renamed over the old one. A write holds an advisory lock
// (flock) on the file's folder while it reads the file again, changes its one key and renames
// the new file into place, so writes from two processes at once both keep what they stored. The
// temporary file is <file>.tmp; one left by a writer that was killed is replaced by the next.
//
// A write that cannot be read back as given (a line break in a name or value, '=' in a key, a
// key starting with '[' or ';', ']' in a section name) is refused (EINVAL), and so is a write to
// a file that exists but can't be read, or that the caller may not write to (EACCES, however
// writable its folder), and one that would leave a file of two encodings: bytes that are not
// UTF-8 for a UTF-16 file, or any write to a file whose bytes would not come back as they were,
// such as UTF-16 that does not decode or a file with NUL bytes (EILSEQ).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class ProfileKeyCase {
    Ignore,  // "Res" finds "res", as the Win32 functions do
    Match,   // keys that are case-sensitive data, such as paths
};

// The value as an integer, like GetPrivateProfileInt: optional sign, then the leading decimal
// digits ("+1" -> 1, "42A" -> 42, "B4" -> 0); the default when the key is missing or empty.
int32_t platformProfileReadInt(const std::string& file, const std::string& section, const std::string& key,
                               int32_t defaultValue, ProfileKeyCase keyCase = ProfileKeyCase::Ignore);

// The whole value, or the default when the key is missing.
std::string platformProfileReadString(const std::string& file, const std::string& section, const std::string& key,
                                      const std::string& defaultValue,
                                      ProfileKeyCase keyCase = ProfileKeyCase::Ignore);

// Like GetPrivateProfileString into a caller's buffer: copies at most size - 1 characters and a
// terminating zero, and returns the number of characters copied (0 when size is 0).
uint32_t platformProfileReadString(const std::string& file, const std::string& section, const std::string& key,
                                   const std::string& defaultValue, char* buffer, uint32_t size,
                                   ProfileKeyCase keyCase = ProfileKeyCase::Ignore);

// Writes one value; false when it was not stored (errno tells why), and the file is unchanged.
bool platformProfileWriteString(const std::string& file, const std::string& section, const std::string& key,
                                const std::string& value, ProfileKeyCase keyCase = ProfileKeyCase::Ignore);

// A write whose value depends on the one stored: `decide` is given the value stored at the
// moment of writing, read under the write's lock (nothing when the key is missing), and returns
// the value to store, or nothing to leave the file as it is (which counts as success). Another
// process's write can't come between the two, as it can between a read and a write.
using ProfileDecision = std::function<std::optional<std::string>(const std::optional<std::string>& stored)>;
bool platformProfileUpdateString(const std::string& file, const std::string& section, const std::string& key,
                                 const ProfileDecision& decide, ProfileKeyCase keyCase = ProfileKeyCase::Ignore);

// Every entry of a section, as key and value the way the single reads give them, in file order
// (a key written twice is there twice; the single reads find the first); one read of the file.
// Empty when the file, or the section, is missing or can't be read.
struct TProfileEntry {
    std::string key;
    std::string value;
};
std::vector<TProfileEntry> platformProfileReadSection(const std::string& file, const std::string& section);
// The same for several sections, from one read of the file: one list per name, in their order.
std::vector<std::vector<TProfileEntry>> platformProfileReadSections(const std::string& file,
                                                                    const std::vector<std::string>& sections);

// A value read as an integer the way platformProfileReadInt reads it.
int32_t platformProfileIntOf(const std::string& value, int32_t defaultValue);
