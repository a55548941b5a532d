// The INI functions behind Settings.ini: what reads give back, what writes leave in the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ProfileFile.h"
#include "tests/fakes/RideFolder.h"
#include "tests/fakes/Unprivileged.h"

namespace fs = std::filesystem;

namespace {

// Binary mode gives back the raw bytes, so CR line ends and UTF-16 bytes reach the checks
// unchanged; a missing file gives an empty string.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the bytes exactly as given, with no line-end translation, so a test can set up CR, CRLF
// and UTF-16 files.
void spit(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// After a write, a count of 1 shows that nothing but Settings.ini is left in the folder.
size_t entriesIn(const fs::path& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    return count;
}

// gtest builds a new fixture for each test; Settings.ini is only a path until a test writes it.
class ProfileFile : public ::testing::Test {
protected:
    RideFolder folder;
    // folder is declared before file, so it is built first and folder.path is ready for this
    // initializer.
    std::string file = (folder.path / "Settings.ini").string();
};

TEST_F(ProfileFile, ReadsFollowTheWin32Rules) {
    // Every kind of line break, odd spacing and case, a comment and a stray line.
    spit(file,
         "\xEF\xBB\xBF[System]\r\n"
         "res=+1\r\n"
         "  FSCR =  42A  \n"
         "bad=B4\r"
         "neg=-350\n"
         "empty=\n"
         "; skipped=7\n"
         "no equals sign here\n"
         "last_dir=/music/a=b/c\n"
         "quoted=\"/home/me/Music\"\n"
         "single= '3' \n"
         "half=\"3\n"
         "mixed=\"a'\n"
         "nothing=\"\"\n"
         "inside=\" spaced \"\n"
         "twice=\"\"x\"\"\n"
         "[ score ]\n"
         "/Music/Song.mp3=900\n"
         "/music/song.mp3=100\n"
         "[Other]\n"
         "res=5");
    struct Case {
        const char* section;
        const char* key;
        int32_t number;
        const char* text;
    };
    // Each key is read as an integer with -7 and as a string with "?" as defaults, so a default
    // shows that the key was not found. For example, "42A" reads as 42, "B4" reads as 0 though
    // present, and "empty" gives -7 but "".
    const Case cases[] = {
        {"System", "res", 1, "+1"},
        {"SYSTEM", "fscr", 42, "42A"},
        {"system", "bad", 0, "B4"},
        {"System", "neg", -350, "-350"},
        {"System", "empty", -7, ""},  // present but empty: the integer default, the empty string
        {"System", "skipped", -7, "?"},
        {"System", "missing", -7, "?"},
        {"System", "no equals sign here", -7, "?"},
        {"System", "last_dir", 0, "/music/a=b/c"},
        // One pair of matching quotes is taken off, and the integer read sees what was inside.
        {"System", "quoted", 0, "/home/me/Music"},
        {"System", "single", 3, "3"},
        {"System", "half", 0, "\"3"},
        {"System", "mixed", 0, "\"a'"},
        {"System", "nothing", -7, ""},
        {"System", "inside", 0, " spaced "},
        {"System", "twice", 0, "\"x\""},
        {"Score", "/music/song.mp3", 900, "/music/song.mp3"},  // case ignored: the first match wins
        {"Other", "res", 5, "5"},
        {"Missing", "res", -7, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(platformProfileReadInt(file, c.section, c.key, -7), c.number);
        // The text field of this case doesn't hold the stored value, so only its integer read is
        // checked.
        if (std::string(c.key) != "/music/song.mp3") {
            EXPECT_EQ(platformProfileReadString(file, c.section, c.key, "?"), c.text);
        }
    }
    // Keys that are data can ask for an exact match.
    EXPECT_EQ(platformProfileReadInt(file, "Score", "/music/song.mp3", -1, ProfileKeyCase::Match), 100);
    // With Match the key's case must agree exactly, so the second line (100) is found where the
    // loop above got 900 from the first line, and an upper-cased path finds nothing.
    EXPECT_EQ(platformProfileReadInt(file, "Score", "/MUSIC/song.mp3", -1, ProfileKeyCase::Match), -1);
}

TEST_F(ProfileFile, ASectionReadGivesEveryEntryInFileOrderAsTheSingleReadsSeeIt) {
    // The section twice (the second under another case), a key twice, a comment, a stray line,
    // quotes and blanks, CR line ends; and a UTF-16 file read as text.
    spit(file,
         "[Songs]\r\n 2 = 10,a \r\n; 3=skipped\r\nno equals\r\n1=\"quoted\"\r\n[Other]\r\n9=x\r\n"
         "[SONGS]\r\n2=again\r\nempty=\r\n");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    auto pairs = [](const std::string& path, const char* section) {
        Pairs read;
        for (const TProfileEntry& entry : platformProfileReadSection(path, section))
            read.emplace_back(entry.key, entry.value);
        return read;
    };
    // Section names match without regard to case, so [Songs] and [SONGS] give one list in file
    // order. The duplicate key "2" is kept, spaces and one pair of quotes are taken off, and the
    // comment and the line without '=' are skipped.
    EXPECT_EQ(pairs(file, "songs"), (Pairs{{"2", "10,a"}, {"1", "quoted"}, {"2", "again"}, {"empty", ""}}));
    EXPECT_EQ(pairs(file, "Other"), (Pairs{{"9", "x"}}));
    EXPECT_EQ(pairs(file, "Missing"), Pairs{});
    // A missing file reads as an empty section rather than a failure.
    EXPECT_EQ(pairs((folder.path / "none.ini").string(), "Songs"), Pairs{});

    const std::string utf16 = (folder.path / "wide.ini").string();
    std::string bytes = "\xFF\xFE";
    // Each ASCII byte followed by a zero byte gives little-endian UTF-16 text.
    for (char c : std::string("[Files]\r\n/a.mp3=1,2,3\r\n")) bytes += {c, '\0'};
    spit(utf16, bytes);
    EXPECT_EQ(pairs(utf16, "Files"), (Pairs{{"/a.mp3", "1,2,3"}}));
}

TEST_F(ProfileFile, AMissingFileReadsAsDefaultsAndTheFirstWriteCreatesIt) {
    EXPECT_EQ(platformProfileReadInt(file, "System", "res", 2), 2);
    EXPECT_EQ(platformProfileReadString(file, "System", "last_drive", "C"), "C");
    ASSERT_FALSE(fs::exists(file));

    EXPECT_TRUE(platformProfileWriteString(file, "System", "res", "2"));
    EXPECT_TRUE(platformProfileWriteString(file, "System", "fscr", "0"));
    EXPECT_TRUE(platformProfileWriteString(file, "Score", "/music/a.mp3", "350"));
    // Section and key match without regard to case: the value is replaced, but the line keeps its
    // stored spelling "res" under [System].
    EXPECT_TRUE(platformProfileWriteString(file, "system", "RES", "-1"));  // replaces, keeps the name
    // A new file gets LF line ends, and a blank line between sections.
    EXPECT_EQ(slurp(file), "[System]\nres=-1\nfscr=0\n\n[Score]\n/music/a.mp3=350\n");
    EXPECT_EQ(entriesIn(folder.path), 1u);  // no temporary file left behind
}

TEST_F(ProfileFile, AWriteChangesOneLineAndKeepsEveryOtherAsItWas) {
    spit(file, "; my settings\r\n[System]\r\nres = 3  \r\n\r\n[Score]\r\n/a.mp3=10\r\n\r\n[Extra]\r\nx=1");
    EXPECT_TRUE(platformProfileWriteString(file, "System", "res", "4"));
    EXPECT_TRUE(platformProfileWriteString(file, "Score", "/b.mp3", "20"));
    EXPECT_TRUE(platformProfileWriteString(file, "Extra", "y", "2"));
    EXPECT_TRUE(platformProfileWriteString(file, "Score", "/A.mp3", "30", ProfileKeyCase::Match));
    // The comment, the CRLF ends and the spaces before '=' stay; only the value changes, and its
    // trailing spaces go. New keys go at the end of their section, before its blank line, and the
    // last line gains an end. With Match, "/A.mp3" is a new key beside "/a.mp3".
    EXPECT_EQ(slurp(file),
              "; my settings\r\n[System]\r\nres = 4\r\n\r\n[Score]\r\n/a.mp3=10\r\n/b.mp3=20\r\n/A.mp3=30\r\n\r\n"
              "[Extra]\r\nx=1\r\ny=2\r\n");
}

TEST_F(ProfileFile, ValuesAreWrittenAsGivenUnlessReadingWouldTakeOffTheirEdges) {
    struct Case {
        const char* value;
        const char* line;
    };
    // Quotes are added only where a read would strip something. A value with spaces or tabs at an
    // edge gets them, and so does one wrapped in a matching pair, so "'x'" becomes "\"'x'\"" and
    // the read takes off just the outer pair. Half or mixed quotes are written as they are.
    const Case cases[] = {
        {"/home/me/Music", "v=/home/me/Music"},
        {"it's \"here\"", "v=it's \"here\""},
        {"\"half", "v=\"half"},
        {"\"a'", "v=\"a'"},
        {"", "v="},
        {"\"x\"", "v=\"\"x\"\""},
        {"'x'", "v=\"'x'\""},
        {" lead", "v=\" lead\""},
        {"trail\t", "v=\"trail\t\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(platformProfileWriteString(file, "System", "v", c.value));
        EXPECT_EQ(slurp(file), std::string("[System]\n") + c.line + "\n");
        // Each case overwrites the same key, so the file holds one line and the read gives the
        // value back exactly.
        EXPECT_EQ(platformProfileReadString(file, "System", "v", "?"), c.value);
    }
}

TEST_F(ProfileFile, BufferReadsCutToTheBufferAndWholeReadsDoNot) {
    const std::string longPath = "/" + std::string(599, 'd');
    ASSERT_TRUE(platformProfileWriteString(file, "System", "last_dir", longPath));
    char buffer[512];
    // The buffer form copies at most size minus one characters and a terminator, and returns the
    // count copied: the 600-character path gives 511.
    EXPECT_EQ(platformProfileReadString(file, "System", "last_dir", "", buffer, sizeof buffer), 511u);
    EXPECT_EQ(std::string(buffer), longPath.substr(0, 511));
    EXPECT_EQ(platformProfileReadString(file, "System", "missing", "C", buffer, sizeof buffer), 1u);
    EXPECT_STREQ(buffer, "C");
    // A zero-sized buffer receives nothing and the count is 0; the string form below returns the
    // whole value.
    EXPECT_EQ(platformProfileReadString(file, "System", "last_dir", "", buffer, 0), 0u);
    EXPECT_EQ(platformProfileReadString(file, "System", "last_dir", ""), longPath);
}

TEST_F(ProfileFile, WritesThatWouldNotReadBackAreRefusedAndChangeNothing) {
    spit(file, "[System]\nres=2\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each case would not read back as the same entry. The key holds '=', a line break, a leading
    // '[' or ';', or is empty; the value holds CR or LF; the section holds ']' or is empty.
    const Case cases[] = {
        {"System", "a=b", "1"},    {"System", "line\nbreak", "1"}, {"System", "[key", "1"},
        {"System", ";key", "1"},   {"System", "", "1"},            {"System", "res", "two\nlines"},
        {"System", "res", "cr\r"}, {"Sys]tem", "res", "1"},        {"", "res", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "/" + c.value);
        errno = 0;
        EXPECT_FALSE(platformProfileWriteString(file, c.section, c.key, c.value));
        EXPECT_EQ(errno, EINVAL);
    }
    // Every refused write left the file's bytes as they were.
    EXPECT_EQ(slurp(file), "[System]\nres=2\n");
}

TEST_F(ProfileFile, AReadOnlyFolderOrAnUnreadableFileLosesNothing) {
    spit(file, "[Score]\n/a.mp3=10\n");
    // Only the owner keeps write permission on the folder; group and others may only read and
    // enter it.
    fs::permissions(folder.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(runUnprivileged([&] {
        // Can't write into the folder: refused, and the old file is still whole.
        return !platformProfileWriteString(file, "Score", "/b.mp3", "20") &&
               platformProfileReadInt(file, "Score", "/a.mp3", -1) == 10;
    }));
    EXPECT_EQ(slurp(file), "[Score]\n/a.mp3=10\n");

    // A file that exists but can't be read must not be replaced by one holding only the new key.
    fs::permissions(folder.path, fs::perms::all);
    // Mode 0200 leaves the file writable but unreadable: the read falls back to -1 as if the key
    // were missing, and the write must fail.
    chmod(file.c_str(), 0200);
    EXPECT_TRUE(runUnprivileged([&] {
        return platformProfileReadInt(file, "Score", "/a.mp3", -1) == -1 &&
               !platformProfileWriteString(file, "Score", "/b.mp3", "20");
    }));
    chmod(file.c_str(), 0644);
    EXPECT_EQ(slurp(file), "[Score]\n/a.mp3=10\n");
    // The refused write left no second file in the folder.
    EXPECT_EQ(entriesIn(folder.path), 1u);
}

TEST_F(ProfileFile, AFileThePlayerMayNotWriteToIsLeftAlone) {
    // The folder would let a new file be renamed over it; the file's own mode says no.
    spit(file, "[Score]\n/a.mp3=10\n");
    // The file becomes read-only for everyone while the folder itself stays fully writable.
    chmod(file.c_str(), 0444);
    fs::permissions(folder.path, fs::perms::all);
    EXPECT_TRUE(runUnprivileged([&] {
        errno = 0;
        // The write fails with EACCES, both for an existing key and for a key in a section the
        // file lacks.
        return !platformProfileWriteString(file, "Score", "/a.mp3", "20") && errno == EACCES &&
               !platformProfileWriteString(file, "System", "res", "3") &&
               platformProfileReadInt(file, "Score", "/a.mp3", -1) == 10;
    }));
    EXPECT_EQ(slurp(file), "[Score]\n/a.mp3=10\n");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // Masking with 07777 keeps the permission and special bits, which must still be exactly 0444.
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(entriesIn(folder.path), 1u);
}

TEST_F(ProfileFile, AnUpdateDecidesFromTheStoredValueAndMayLeaveTheFileAlone) {
    spit(file, "[Score]\n/a.mp3 = \"10\"\n");
    std::vector<std::optional<std::string>> seen;
    // The callback gets the stored value, or nullopt when the key is absent, and returns the new
    // value, or nullopt to leave the file alone. For example, stored "10" against 5 keeps the
    // file, "/b.mp3" is absent so "7" is appended, and 12 beats 10 so it is replaced.
    auto keepBest = [&seen](int score) {
        return [&seen, score](const std::optional<std::string>& stored) -> std::optional<std::string> {
            seen.push_back(stored);
            if (stored && platformProfileIntOf(*stored, -1) >= score) return std::nullopt;
            return std::to_string(score);
        };
    };
    EXPECT_TRUE(platformProfileUpdateString(file, "Score", "/a.mp3", keepBest(5), ProfileKeyCase::Match));
    EXPECT_TRUE(platformProfileUpdateString(file, "Score", "/b.mp3", keepBest(7), ProfileKeyCase::Match));
    EXPECT_TRUE(platformProfileUpdateString(file, "Score", "/a.mp3", keepBest(12), ProfileKeyCase::Match));
    // The callback sees "10" without its quotes, like the string read does; the third call sees it
    // again because the second call changed only /b.mp3.
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"10", std::nullopt, "10"}));
    // The replaced line keeps its " = " spacing but loses the quotes around the old value.
    EXPECT_EQ(slurp(file), "[Score]\n/a.mp3 = 12\n/b.mp3=7\n");
    // Nothing to store is a success, even where nothing could be stored.
    chmod(file.c_str(), 0444);
    fs::permissions(folder.path, fs::perms::all);
    // On the read-only file, keepBest(3) returns nullopt and succeeds without writing, while
    // keepBest(30) needs a write and fails.
    EXPECT_TRUE(runUnprivileged([&] {
        return platformProfileUpdateString(file, "Score", "/a.mp3", keepBest(3), ProfileKeyCase::Match) &&
               !platformProfileUpdateString(file, "Score", "/a.mp3", keepBest(30), ProfileKeyCase::Match);
    }));
    EXPECT_EQ(slurp(file), "[Score]\n/a.mp3 = 12\n/b.mp3=7\n");
}

TEST_F(ProfileFile, AReplacedFileKeepsItsPermissions) {
    spit(file, "[System]\nres=2\n");
    chmod(file.c_str(), 0640);
    ASSERT_TRUE(platformProfileWriteString(file, "System", "res", "3"));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // Writing a new value keeps the file's 0640 mode.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Text as UTF-16 with a byte-order mark, the way a Windows editor saves it.
std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string data;
    // The byte-order mark goes first; a character outside the basic plane comes as two surrogate
    // units from the u16string.
    for (char16_t unit : u"\uFEFF" + text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        // Each 16-bit unit is split into its high and low byte, in the order the byte order asks
        // for.
        data += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return data;
}

TEST_F(ProfileFile, AUtf16FileIsReadAndWrittenBackInItsOwnEncoding) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        spit(file, utf16(u"[System]\r\nres=\"3\"\r\nlast_dir=/home/me/Musik \u266B\r\n\r\n"
                         u"[Score]\r\n/m/a.mp3=10\r\n/m/\U0001D11E.mp3=20\r\n",
                         bigEndian));
        EXPECT_EQ(platformProfileReadInt(file, "System", "res", -1), 3);
        EXPECT_EQ(platformProfileReadString(file, "System", "last_dir", "?"), "/home/me/Musik \u266B");
        // The key is given in UTF-8 and matches the surrogate pair stored in the file.
        EXPECT_EQ(platformProfileReadInt(file, "Score", "/m/\U0001D11E.mp3", -1, ProfileKeyCase::Match), 20);

        EXPECT_TRUE(platformProfileWriteString(file, "System", "res", "4"));
        EXPECT_TRUE(platformProfileWriteString(file, "Score", "/m/caf\u00E9.mp3", "30", ProfileKeyCase::Match));
        EXPECT_TRUE(platformProfileWriteString(file, "Extra", "x", "1"));
        const std::string written = utf16(u"[System]\r\nres=4\r\nlast_dir=/home/me/Musik \u266B\r\n\r\n"
                                          u"[Score]\r\n/m/a.mp3=10\r\n/m/\U0001D11E.mp3=20\r\n/m/caf\u00E9.mp3=30\r\n"
                                          u"\r\n[Extra]\r\nx=1\r\n",
                                          bigEndian);
        // The rewritten file keeps its byte-order mark, its byte order and its CRLF ends; appended
        // lines and the blank line before [Extra] use CRLF too.
        EXPECT_EQ(slurp(file), written);

        // Bytes that are not UTF-8 have no UTF-16 form: refused, rather than written as 8-bit.
        errno = 0;
        EXPECT_FALSE(platformProfileWriteString(file, "System", "last_file", "/m/caf\xE9.mp3"));
        EXPECT_EQ(errno, EILSEQ);
        EXPECT_EQ(slurp(file), written);
    }
}

TEST_F(ProfileFile, AFileWhoseBytesWouldNotComeBackIsReadButNotWritten) {
    // Each file reads in some form, but rewriting it could not give the same bytes back.
    const std::string files[] = {
        utf16(u"[Score]\r\n/m/a.mp3=10\r\n/m/\xD800.mp3=20\r\n", false),  // a lone surrogate
        utf16(u"[Score]\r\n/m/a.mp3=10\r\n", false) + "\n",                 // an odd last byte
        utf16(u"[Score]\r\n/m/a.mp3=10\r\n", false).substr(2),               // UTF-16 without its mark
    };
    for (const std::string& bytes : files) {
        SCOPED_TRACE(bytes.size());
        spit(file, bytes);
        // The file without its mark doesn't start like the other two, so only the two files with a
        // mark have their integer read checked.
        if (bytes[0] == '\xFF') {
            EXPECT_EQ(platformProfileReadInt(file, "Score", "/m/a.mp3", -1), 10);
        }
        errno = 0;
        EXPECT_FALSE(platformProfileWriteString(file, "Score", "/m/b.mp3", "30"));
        EXPECT_EQ(errno, EILSEQ);
        // The refused write sets EILSEQ and leaves every byte as it was.
        EXPECT_EQ(slurp(file), bytes);
    }
}

}  // namespace
