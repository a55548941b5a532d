// A ride sent to a friend: what goes in comes back exactly, from the bytes and from a file; any
// file that is not a whole, consistent ride of ours is refused with a reason a player can read,
// however it was broken or forged; and the name a ride is offered under is a safe file name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "records/GhostFile.h"
#include "records/RideFile.h"
#include "records/RideHistory.h"
#include "tests/fakes/RideFolder.h"
#include "tests/records/GhostFileRides.h"
#include "tests/records/MadeUpSongs.h"

namespace {

namespace fs = std::filesystem;

// Writes the bytes as given, with no newline translation, over anything already at that path. The
// test uses it to plant files the reader must refuse.
void putFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Reads the whole file byte for byte, so a written ride can be compared exactly with
// encodeRideFile's output. A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A ride of a made-up song: a seeded player, with a length of whole thousandths as the file
// keeps it.
TSentRide sentRide(uint32_t seed = 3, TRideLevel level = TRideLevel::Intense) {
    TSentRide ride;
    // Eight bytes holding two multi-byte UTF-8 characters, so a round trip must keep non-ASCII
    // bytes intact.
    ride.riderName = "Zo\xC3\xAB \xE2\x98\x83";  // "Zoë ☃"
    ride.level = level;
    ride.recording = scriptedRide(seed, 1500);
    // The score is taken from the recording itself, because the decoder refuses a file whose score
    // the recording never reached.
    ride.score = ride.recording.finalScore();
    ride.endedAt = 1765688400;
    ride.songPrint = songTextOf(madeUpPrint(seed));
    // 187.25 is a whole number of thousandths, so it is written as "length=187.250" and reads back
    // as the same double.
    ride.songSeconds = 187.25;
    return ride;
}

// The bytes with the value of one header line swapped for another.
std::string withValue(const std::string& bytes, const std::string& key, const std::string& value) {
    // Matches "\nkey=" so a key is found only at the start of a line, and only its first
    // occurrence. The value starts two bytes past the key, for the newline and the '='. For
    // "score" at newline position p, the value starts at p + 5 + 2. The key must be present in the
    // bytes.
    const size_t start = bytes.find("\n" + key + "=") + key.size() + 2;
    const size_t end = bytes.find('\n', start);
    return bytes.substr(0, start) + value + bytes.substr(end);
}

std::string lineOf(const std::string& bytes, const std::string& key) {
    // Returns the whole line, from after the newline before it through its own trailing newline.
    // For example, lineOf(bytes, "level") gives "level=Intense\n".
    const size_t start = bytes.find("\n" + key + "=") + 1;
    return bytes.substr(start, bytes.find('\n', start) + 1 - start);
}

// Because lineOf includes the newline, erasing it joins the lines before and after it with no
// blank left behind.
std::string without(std::string bytes, const std::string& key) {
    const std::string line = lineOf(bytes, key);
    return bytes.erase(bytes.find(line), line.size());
}

// The bytes with two neighbouring lines the other way round.
std::string swapped(std::string bytes, const std::string& first, const std::string& second) {
    // Works only when the first key's line is directly followed by the second's. The pair a+b is
    // found as one run and written back as b+a.
    const std::string a = lineOf(bytes, first), b = lineOf(bytes, second);
    return bytes.replace(bytes.find(a + b), a.size() + b.size(), b + a);
}

// Everything through the first blank line, which ends the header; the recording's bytes start
// right after it.
std::string header(const std::string& bytes) { return bytes.substr(0, bytes.find("\n\n") + 2); }

TEST(RideFile, RidesComeBackExactlyInTheLayoutDescribed) {
    for (TRideLevel level : kRideLevels) {
        // The seed differs per level, so each level round-trips a different recording and
        // fingerprint.
        const TSentRide ride = sentRide(static_cast<uint32_t>(level) + 5, level);
        const std::string bytes = encodeRideFile(ride);
        // The recording section is the ghost encoding written with 0 as its first argument. Its
        // byte count is what the header's recording= line holds.
        const std::string recording = encodeGhost(0, ride.recording);
        // Keys come in a fixed order, the time is written as plain digits, and the length always
        // has three decimals.
        EXPECT_EQ(bytes, "Sonorail ride\nversion=1\nname=" + ride.riderName + "\nlevel=" + rideLevelName(level) +
                             "\nscore=" + std::to_string(ride.score) + "\nended=1765688400\nlength=187.250\nprint=" +
                             ride.songPrint + "\nrecording=" + std::to_string(recording.size()) + "\n\n" + recording);
        // Seeded with a sentinel so the test can check that a successful decode leaves the reason
        // untouched.
        std::string why = "untouched";
        const std::optional<TSentRide> back = decodeRideFile(bytes, &why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(*back, ride);
        EXPECT_EQ(why, "untouched");
    }
    // The ends of every range: a negative score, the first and last second, a name of exactly
    // 64 bytes, a ride of one tick.
    TSentRide edges = sentRide();
    // The recording is rebuilt from scratch so its final score is the INT32_MIN recorded last,
    // which the file's score must equal.
    edges.recording = TRideRecording{};
    edges.recording.record(359.99f, 0);
    edges.recording.record(0.0f, INT32_MIN);
    edges.score = INT32_MIN;
    // 62 bytes plus a two-byte é makes exactly 64 bytes, the longest name accepted. It ends on a
    // multi-byte character.
    edges.riderName = std::string(62, 'x') + "\xC3\xA9";
    // Both bounds of the accepted time range must round-trip.
    for (int64_t endedAt : {int64_t{0}, kLatestRideTime}) {
        edges.endedAt = endedAt;
        const std::optional<TSentRide> back = decodeRideFile(encodeRideFile(edges));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, edges);
    }
}

// Every way a ride file can be broken or forged, each refused with its own reason; a file cut
// anywhere is "cut short", never a ride.
TEST(RideFile, BrokenAndHostileFilesAreRefusedWithAReason) {
    const TSentRide ride = sentRide();
    const std::string good = encodeRideFile(ride);
    // Includes the blank line, so good.substr(headerBytes) is exactly the recording.
    const size_t headerBytes = header(good).size();
    const std::string recording = good.substr(headerBytes);
    // The recording size in decimal. Writing "0" or "4" in its place shrinks the header by
    // count.size() - 1 bytes, so headerBytes - count.size() + 1 is where the altered header ends.
    // The empty and not-a-ghost cases cut or append there.
    const std::string count = std::to_string(recording.size());
    const std::string cutShort = "it is cut short";

    // what names the case in failure traces, bytes is the input, and why is the exact reason
    // expected.
    struct Case {
        std::string what;
        std::string bytes;
        std::string why;
    };
    // The header is read key by key in a fixed order, so an extra, repeated or missing line is
    // reported under the key expected at that spot. A second level line is reported as the score
    // missing, and a colour line after the score as the time missing. substr(14) drops "Sonorail
    // ride\n", which is 13 characters plus its newline, so a CRLF first line can replace it.
    std::vector<Case> cases = {
        {"empty", "", "it is not a Sonorail ride"},
        {"a ghost file", encodeGhost(0, ride.recording), "it is not a Sonorail ride"},
        {"a text file", "Sonorail rides are fun\n", "it is not a Sonorail ride"},
        {"line ends of another system", "Sonorail ride\r\n" + good.substr(14), "it is not a Sonorail ride"},
        {"a newer version", withValue(good, "version", "2"), "it was made by a newer Sonorail"},
        {"a far newer version", withValue(good, "version", "4294967295"), "it was made by a newer Sonorail"},
        {"version 0", withValue(good, "version", "0"), "it is of a version no Sonorail wrote"},
        {"a version that is no number", withValue(good, "version", "1.0"), "its version is not a number"},
        {"no name", withValue(good, "name", ""), "it has no rider's name"},
        {"a name of blanks", withValue(good, "name", " \xC2\xA0 \xE3\x80\x80"), "its rider's name is blank"},
        {"a name with a control character", withValue(good, "name", "Bob\x01"),
         "its rider's name holds control characters"},
        {"a name with an escape sequence", withValue(good, "name", "\x1B[2JBob"),
         "its rider's name holds control characters"},
        {"a name with DEL", withValue(good, "name", "Bob\x7F"), "its rider's name holds control characters"},
        {"a name with a C1 character", withValue(good, "name", "Bob\xC2\x85"),
         "its rider's name holds control characters"},
        {"a name with a line separator", withValue(good, "name", "Bob\xE2\x80\xA8" "Ann"),
         "its rider's name holds control characters"},
        {"a name with a carriage return", withValue(good, "name", "Bob\r"),
         "its rider's name holds control characters"},
        {"a name that is not UTF-8", withValue(good, "name", "Caf\xE9"), "its rider's name is not text"},
        {"a name of 65 bytes", withValue(good, "name", std::string(65, 'a')), "its rider's name is too long"},
        {"a name 10 MB long", withValue(good, "name", std::string(10u << 20, 'a')), "its rider's name is too long"},
        {"a level of another game", withValue(good, "level", "Hard"), "its level is none we know"},
        {"a level in small letters", withValue(good, "level", "intense"), "its level is none we know"},
        {"no level", withValue(good, "level", ""), "its level is none we know"},
        {"a score with a plus", withValue(good, "score", "+" + std::to_string(ride.score)),
         "its score is not a number"},
        {"a score in hex", withValue(good, "score", "0x10"), "its score is not a number"},
        {"a score past 32 bits", withValue(good, "score", "2147483648"), "its score is not a number"},
        {"a score of '-'", withValue(good, "score", "-"), "its score is not a number"},
        {"a score with a blank", withValue(good, "score", std::to_string(ride.score) + " "),
         "its score is not a number"},
        {"a negative time", withValue(good, "ended", "-1"), "its time is not a time"},
        {"a time past the year 9999", withValue(good, "ended", "253402300800"), "its time is not a time"},
        {"a time in an exponent", withValue(good, "ended", "1e9"), "its time is not a time"},
        {"a length of 0", withValue(good, "length", "0.000"), "its song's length is not a number of seconds"},
        {"a negative length", withValue(good, "length", "-187.250"), "its song's length is not a number of seconds"},
        {"a length of nan", withValue(good, "length", "nan"), "its song's length is not a number of seconds"},
        {"an infinite length", withValue(good, "length", "inf"), "its song's length is not a number of seconds"},
        {"a length too big for a double", withValue(good, "length", "1" + std::string(400, '0') + ".000"),
         "its song's length is not a number of seconds"},
        {"a length in an exponent", withValue(good, "length", "1e3"), "its song's length is not a number of seconds"},
        {"a length of two decimals", withValue(good, "length", "187.25"),
         "its song's length is not a number of seconds"},
        {"a length of four decimals", withValue(good, "length", "187.2501"),
         "its song's length is not a number of seconds"},
        {"a length with no digits after its point", withValue(good, "length", "187."),
         "its song's length is not a number of seconds"},
        {"no fingerprint", withValue(good, "print", ""), "its song's fingerprint is damaged"},
        {"a fingerprint of nothing of ours", withValue(good, "print", "garbage"), "its song's fingerprint is damaged"},
        {"keys out of order", swapped(good, "level", "score"), "its level is missing or out of place"},
        {"a key twice", withValue(good, "level", "Intense\nlevel=Intense"), "its score is missing or out of place"},
        {"a key missing", without(good, "length"), "its song's length is missing or out of place"},
        {"an unknown key", withValue(good, "score", std::to_string(ride.score) + "\ncolour=red"),
         "its time is missing or out of place"},
        {"a recording size that is no number", withValue(good, "recording", "-" + count),
         "its recording's size is not a number"},
        {"a recording size too small", withValue(good, "recording", std::to_string(recording.size() - 1)),
         "it has bytes after its recording"},
        {"a recording size too big", withValue(good, "recording", std::to_string(recording.size() + 1)), cutShort},
        {"a recording size of 2^64", withValue(good, "recording", "18446744073709551616"),
         "its recording's size is not a number"},
        {"no blank line after the header", withValue(good, "recording", count + "\nmore=1"),
         "its header does not end where it should"},
        {"trailing bytes", good + "x", "it has bytes after its recording"},
        {"another ride appended", good + good, "it has bytes after its recording"},
        {"an empty recording", withValue(good, "recording", "0").substr(0, headerBytes - count.size() + 1),
         "its recording is empty"},
        {"a recording that is not a ghost",
         withValue(good, "recording", "4").substr(0, headerBytes - count.size() + 1) + "junk",
         "its recording is damaged"},
        {"a recording of another song", header(good) + encodeGhost(7, ride.recording), "its recording is damaged"},
        {"a recording with a byte changed", good.substr(0, good.size() - 1) + static_cast<char>(good.back() ^ 1),
         "its recording is damaged"},
        {"a score the recording never reached", withValue(good, "score", std::to_string(ride.score + 50)),
         "its recording does not match its score"},
    };
    // Cut at every part: inside the first line, at each line's end and inside it, inside the
    // recording, one byte before the end.
    for (size_t cut : {size_t{1}, size_t{8}, size_t{13}, size_t{14}, size_t{20}, good.find("\nscore=") + 4,
                       good.find("\nprint=") + 1, good.find("\nrecording="), headerBytes - 1, headerBytes,
                       headerBytes + 10, good.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut), cutShort});

    // Every case is refused with its own reason. Each cut, even at the last header byte or one
    // byte short of the end, gives "cut short" and never another reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_FALSE(decodeRideFile(c.bytes, &why));
        EXPECT_EQ(why, c.why);
        // The reason pointer is optional; refusing must not depend on it being given.
        EXPECT_FALSE(decodeRideFile(c.bytes)) << "a refusal needs no reason asked";
    }
}

TEST(RideFile, AWrittenRideReadsBackAndAFileThatIsNoRideSaysWhy) {
    RideFolder folder;
    const TSentRide ride = sentRide(9, TRideLevel::Relaxed);
    // The file is named by rideFileNameFor, so the offered name is also shown to be writable.
    const fs::path file = folder.path / rideFileNameFor("My Song", ride.score);
    // writeRideFile reports failure through errno, as the checks below rely on, so its message
    // explains a failed write.
    ASSERT_TRUE(writeRideFile(file.string(), ride)) << std::strerror(errno);
    std::string why;
    const std::optional<TSentRide> back = readRideFile(file.string(), &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(*back, ride);
    // The file on disk is exactly the encoded bytes, nothing added.
    EXPECT_EQ(slurp(file), encodeRideFile(ride));

    // A ride the reader would refuse is not written, and the file there stays as it was.
    for (const auto& spoil : std::vector<void (*)(TSentRide&)>{
             [](TSentRide& r) { r.riderName = "Bob\n"; }, [](TSentRide& r) { r.recording = {}; },
             [](TSentRide& r) { r.score += 50; }, [](TSentRide& r) { r.songPrint.clear(); },
             [](TSentRide& r) { r.songSeconds = 0.0; }, [](TSentRide& r) { r.endedAt = -5; }}) {
        // Each spoiled copy breaks one rule the decoder checks: a control character in the name,
        // an empty recording, an unreached score, no fingerprint, a zero length, or a negative
        // time.
        TSentRide broken = ride;
        spoil(broken);
        // Cleared first so the EINVAL seen comes from this refused write.
        errno = 0;
        EXPECT_FALSE(writeRideFile(file.string(), broken));
        EXPECT_EQ(errno, EINVAL);
        // A refused write leaves the earlier good ride in place byte for byte.
        EXPECT_EQ(slurp(file), encodeRideFile(ride));
    }
    // Only the one ride file may remain in the folder after all the refused writes.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1)
        << "a refused write left a temporary file";
    errno = 0;
    // A missing parent folder is not created; the write fails with ENOENT.
    EXPECT_FALSE(writeRideFile((folder.path / "missing" / "ride.sonorail-ride").string(), ride));
    EXPECT_EQ(errno, ENOENT);

    // What is no ride: nothing there, a folder, a file too big (refused unread: it is sparse),
    // a FIFO (refused at once, never waited on), a ride file cut short.
    fs::create_directories(folder.path / "folder.sonorail-ride");
    putFile(folder.path / "big.sonorail-ride", "");
    // Extending an empty file gives a size of one byte over the cap without writing those bytes.
    // The reader must judge it by its size alone.
    fs::resize_file(folder.path / "big.sonorail-ride", kRideFileMaxBytes + 1);
    // Opening a FIFO for reading would block until a writer appears, so the reader has to refuse
    // it by its type before opening it.
    ASSERT_EQ(mkfifo((folder.path / "fifo.sonorail-ride").c_str(), 0600), 0);
    // 100 bytes stop inside the header, before the recording.
    putFile(folder.path / "cut.sonorail-ride", encodeRideFile(ride).substr(0, 100));
    // A missing file's reason is the system's own text for ENOENT, not a sentence of the reader's.
    const std::pair<const char*, std::string> files[] = {
        {"missing.sonorail-ride", std::strerror(ENOENT)},
        {"folder.sonorail-ride", "it is a folder, not a ride"},
        {"big.sonorail-ride", "it is too big to be a ride"},
        {"fifo.sonorail-ride", "it is not a regular file"},
        {"cut.sonorail-ride", "it is cut short"},
    };
    for (const auto& [name, reason] : files) {
        SCOPED_TRACE(name);
        std::string reasonGot;
        EXPECT_FALSE(readRideFile((folder.path / name).string(), &reasonGot));
        EXPECT_EQ(reasonGot, reason);
    }
    // At the cap exactly, the file is read (and refused for what it holds, not its size).
    fs::resize_file(folder.path / "big.sonorail-ride", kRideFileMaxBytes);
    std::string reasonGot;
    // Shrunk to the cap, the file holds only zero bytes from resizing. It is read in full and
    // fails at its first line instead.
    EXPECT_FALSE(readRideFile((folder.path / "big.sonorail-ride").string(), &reasonGot));
    EXPECT_EQ(reasonGot, "it is not a Sonorail ride");
}

TEST(RideFile, RiderNames) {
    // The cap counts bytes, not characters: 64 'a's pass, and 66 bytes of 36 characters fail.
    // Blanks around a name are allowed, but a name of blanks only, a zero-width space included, is
    // not. Tab, newline, NUL, a C1 character and the paragraph separator count as control
    // characters. Overlong forms, surrogates and cut-off sequences are not UTF-8.
    const std::pair<std::string, bool> names[] = {
        {"Ann", true},
        {"Zo\xC3\xAB", true},
        {"\xE6\x9D\x8E \xE5\xB0\x8F\xE9\xBE\x8D", true},
        {" Ann ", true},
        {"\xF0\x9F\x9A\x84", true},  // a train
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {std::string(21, 'a') + "\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83"
                                "\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83"
                                "\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83\xE2\x98\x83",
         false},  // 66 bytes, 36 characters
        {"", false},
        {"   ", false},
        {"\xE2\x80\x8B", false},  // a zero-width space alone
        {"Ann\tBob", false},
        {"Ann\nBob", false},
        {std::string("Ann\0Bob", 7), false},
        {"Ann\xC2\x9F", false},
        {"Ann\xE2\x80\xA9", false},
        {"\xC0\x80", false},          // an overlong NUL
        {"\xED\xA0\x80", false},      // a surrogate
        {"Ann\xE2\x98", false},       // cut inside a character
    };
    // Quoting the name makes leading and trailing blanks visible when a check fails.
    for (const auto& [name, valid] : names) EXPECT_EQ(validRiderName(name), valid) << '"' << name << '"';
}

TEST(RideFile, TheNameARideIsOfferedUnderIsASafeFileName) {
    // Each slash, control character or invalid byte becomes one "_", so the two-byte C1 character
    // gives a single "_". Surrounding blanks are trimmed before a leading '.' or '-' is replaced,
    // so "  .spaced  " becomes "_spaced". An empty or blank title falls back to "Ride". The tail "
    // - score.sonorail-ride" is always added.
    const std::pair<std::string, std::string> titles[] = {
        {"My Song", "My Song - 1200.sonorail-ride"},
        {"", "Ride - 1200.sonorail-ride"},
        {"   ", "Ride - 1200.sonorail-ride"},
        {"AC/DC/../../x", "AC_DC_.._.._x - 1200.sonorail-ride"},
        {"a\nb\x01\x7F" "c\xC2\x85", "a_b__c_ - 1200.sonorail-ride"},
        {"Caf\xE9", "Caf_ - 1200.sonorail-ride"},
        {".hidden", "_hidden - 1200.sonorail-ride"},
        {"..", "_. - 1200.sonorail-ride"},
        {"-rf", "_rf - 1200.sonorail-ride"},
        {"  .spaced  ", "_spaced - 1200.sonorail-ride"},
        {"Zo\xC3\xAB", "Zo\xC3\xAB - 1200.sonorail-ride"},
    };
    for (const auto& [title, name] : titles) EXPECT_EQ(rideFileNameFor(title, 1200), name) << title;
    // The sign of a negative score is kept, right after the " - ".
    EXPECT_EQ(rideFileNameFor("x", INT32_MIN), "x - -2147483648.sonorail-ride");

    // A long title is cut to keep the name within 200 bytes, at a whole character.
    for (const std::string& unit : {std::string("a"), std::string("\xC3\xA9"), std::string("\xE2\x98\x83"),
                                    std::string("\xF0\x9F\x9A\x84")}) {
        std::string title;
        while (title.size() < 400) title += unit;
        // The two scores give tails of 18 and 28 bytes, so the title gets 182 or 172 bytes. With
        // three-byte characters and INT32_MIN, 57 whole characters fit in 171 bytes, giving a name
        // of 199 bytes. That is within 200 and more than 197.
        for (int32_t score : {0, INT32_MIN}) {
            const std::string name = rideFileNameFor(title, score);
            const std::string tail = " - " + std::to_string(score) + ".sonorail-ride";
            EXPECT_LE(name.size(), 200u);
            EXPECT_GT(name.size(), 200u - unit.size());
            // The cut never splits a character, so the name stays valid UTF-8.
            EXPECT_TRUE(platformIsUtf8(name)) << name;
            EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
        }
    }
}

}  // namespace
