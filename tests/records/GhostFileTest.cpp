// The ghost of a song's best ride on disk: what goes in comes back exactly, a file that is not a
// whole ghost of the song asked for is skipped with one line and never hangs the reader, and a
// writer killed in the middle leaves the old ghost whole.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "records/GhostFile.h"
#include "tests/fakes/RideFolder.h"
#include "tests/records/GhostFileRides.h"
#include "tests/records/WriterProcess.h"

namespace {

namespace fs = std::filesystem;

void putFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A ride from angles in degrees and score changes as (tick, score), recorded as the ride does.
TRideRecording rideOf(const std::vector<float>& degrees, const std::vector<std::pair<uint32_t, int32_t>>& changes) {
    TRideRecording ride;
    int32_t score = 0;
    size_t next = 0;
    for (uint32_t tick = 0; tick < degrees.size(); ++tick) {
        if (next < changes.size() && changes[next].first == tick) score = changes[next++].second;
        ride.record(degrees[tick], score);
    }
    return ride;
}

// Header fields by their place (little-endian), the checksum made right again afterwards, so
// that only the field changed is wrong.
void setU32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::string resealed(std::string bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), 28);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()) + 32, static_cast<uInt>(bytes.size() - 32));
    setU32(bytes, 28, static_cast<uint32_t>(crc));
    return bytes;
}

std::string withField(std::string bytes, size_t at, uint32_t value) {
    setU32(bytes, at, value);
    return resealed(bytes);
}

// A ghost of song 3 with the given ticks, final score and hand-made payload, sealed as ours.
std::string forged(uint32_t ticks, int32_t score, const std::string& payload) {
    std::string bytes = encodeGhost(3, rideOf({0.0f}, {})).substr(0, 32) + payload;
    setU32(bytes, 16, ticks);
    setU32(bytes, 20, static_cast<uint32_t>(score));
    setU32(bytes, 24, static_cast<uint32_t>(payload.size()));
    return resealed(bytes);
}

TEST(GhostFile, RidesComeBackExactlyFromTheBytesAndFromTheFile) {
    std::vector<float> everyUnit;  // a step of every size, both ways round
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) everyUnit.push_back(static_cast<float>(random() % 65536) * 360.0f / 65536.0f);
    std::vector<float> steady(3000, 84.0f);
    const struct {
        const char* name;
        TRideRecording ride;
    } cases[] = {
        {"one entry", rideOf({0.0f}, {})},
        {"one entry with a score", rideOf({359.99f}, {{0, -5}})},
        {"the turn's edges", rideOf({0.0f, 359.99f, -90.0f, 360.0f, 270.0f, 0.0055f, 180.0f, 0.0f, 180.0f}, {{1, 10}, {2, 0}})},
        {"a whole song held still", rideOf(steady, {{2999, 1}})},
        {"negative scores", rideOf({6.0f, 12.0f, 18.0f, 12.0f}, {{0, -1}, {1, -350}, {3, -2}})},
        {"the score's extremes", rideOf({0.0f, 6.0f, 12.0f, 18.0f, 24.0f},
                                        {{0, INT32_MAX}, {1, INT32_MIN}, {2, INT32_MAX}, {3, 0}, {4, INT32_MIN}})},
        {"any angle at all", rideOf(everyUnit, {{4999, 7}})},
        {"ten minutes of steering", scriptedRide(1, 18182)},
    };
    RideFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::optional<TRideRecording> back = decodeGhost(encodeGhost(3, c.ride), 3, &why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(back->angles, c.ride.angles);
        EXPECT_EQ(back->scores, c.ride.scores);
        EXPECT_EQ(back->finalScore(), c.ride.finalScore());

        const std::string file = ghostFileIn(ghostFolderBeside((folder.path / "Settings.ini").string()), 3);
        ASSERT_TRUE(writeGhostFile(file, 3, c.ride)) << std::strerror(errno);
        testing::internal::CaptureStderr();
        const std::optional<TRideRecording> read = readGhostFile(file, 3);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.ride);
    }
    // Read back, an angle is where the ride put it, to half a unit (0.003 degrees).
    const TRideRecording anyAngle = *decodeGhost(encodeGhost(3, rideOf(everyUnit, {})), 3);
    for (uint32_t tick = 0; tick < everyUnit.size(); ++tick) {
        const float apart = std::fabs(anyAngle.angleAt(tick) - everyUnit[tick]);
        ASSERT_LE(std::min(apart, 360.0f - apart), 0.003f) << tick;
    }
    const TRideRecording ride = scriptedRide(1, 18182);
    // A held key makes runs: ten minutes of that player take a few kilobytes, not 36.
    EXPECT_LT(encodeGhost(3, ride).size(), 8000u);
}

TEST(GhostFile, AFileThatIsNoWholeGhostOfTheSongIsSkippedWithOneLine) {
    const std::string good = encodeGhost(3, scriptedRide(2, 600));
    const size_t payload = good.size() - 32;
    std::string flipped = good;
    flipped[32 + payload / 2] = static_cast<char>(flipped[32 + payload / 2] ^ 0x10);
    std::string badChecksum = good;
    badChecksum[28] = static_cast<char>(badChecksum[28] ^ 1);
    std::string noise(1000, '\0');
    std::mt19937 random(3);
    for (char& byte : noise) byte = static_cast<char>(random());
    const std::string step("\x01\x00", 2);  // a still run of two ticks, at angle 0
    auto bytesOf = [](std::initializer_list<int> values) {
        std::string bytes;
        for (int value : values) bytes += static_cast<char>(value);
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;  // the file's bytes, unless make puts something else there
        std::string why;    // what the line says, in part
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"empty", "", "the file is empty", {}},
        {"cut inside the magic", good.substr(0, 5), "less than its header", {}},
        {"cut inside the header", good.substr(0, 20), "less than its header", {}},
        {"the header alone", good.substr(0, 32), "cut short", {}},
        {"cut in the ticks", good.substr(0, 32 + payload / 2), "cut short", {}},
        {"one byte short", good.substr(0, good.size() - 1), "cut short", {}},
        {"a byte too many", good + "x", "longer than its header says", {}},
        {"a flipped bit", flipped, "checksum", {}},
        {"a wrong checksum", badChecksum, "checksum", {}},
        {"a newer version", withField(good, 8, 2), "written by a newer Sonorail", {}},
        {"version 0", withField(good, 8, 0), "unknown version 0", {}},
        {"no ticks", withField(good, 16, 0), "no ticks", {}},
        {"4 billion ticks", withField(good, 16, 0xFFFFFFFFu), "4294967295 ticks", {}},
        {"another song's", encodeGhost(7, scriptedRide(2, 600)), "the ghost of song 7, not of song 3", {}},
        {"another final score", withField(good, 20, 12345), "the header says 12345", {}},
        {"random bytes", noise, "not a Sonorail ghost", {}},
        {"a text file", "[System]\nres=2\n", "not a Sonorail ghost", {}},
        {"runs past the tick count", forged(1, 0, step + bytesOf({0})), "a run of angles of 2 ticks at tick 0 of 1", {}},
        {"runs short of the tick count", forged(3, 0, step + bytesOf({0})), "cut short or too long", {}},
        {"a step past half a turn", forged(1, 0, bytesOf({0x80, 0x80, 0x08, 0})), "more than half a turn", {}},
        {"a number that never ends", forged(1, 0, std::string(12, '\x80')), "cut short or too long", {}},
        {"bits past a mixed run", forged(2, 0, bytesOf({1, 1, 0x07, 0})), "bits past its end", {}},
        {"a score change past the ride", forged(2, 9, step + bytesOf({1, 2, 0x12})), "at tick 2 is out of order or past", {}},
        {"two score changes at one tick", forged(2, 2, step + bytesOf({2, 0, 2, 0, 2})), "at tick 0 is out of order", {}},
        {"a score change that changes nothing", forged(2, 0, step + bytesOf({1, 1, 0})), "to 0", {}},
        {"a score past 32 bits", forged(2, 0, step + bytesOf({1, 0, 0x80, 0x80, 0x80, 0x80, 0x10})), "to 2147483648", {}},
        {"bytes after the score changes", forged(2, 0, step + bytesOf({0, 0})), "bytes after the score changes", {}},
        {"a folder", "", "a folder, not a file", [](const fs::path& path) { fs::create_directory(path); }},
        {"a FIFO with no writer", "", "not a regular file",
         [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno); }},
    };
    RideFolder folder;
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder.path / ("case-" + std::to_string(++number) + ".ghost");
        if (c.make) c.make(path);
        else putFile(path, c.bytes);
        if (!c.make) {
            std::string why;
            EXPECT_FALSE(decodeGhost(c.bytes, 3, &why));
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
        testing::internal::CaptureStderr();
        const std::optional<TRideRecording> ride = readGhostFile(path.string(), 3);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(ride);
        const std::string start = "Sonorail: " + path.string() + ": skipped the ghost (";
        EXPECT_EQ(said.rfind(start, 0), 0u) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        EXPECT_EQ(said.substr(said.size() - 2), ")\n") << said;
    }
    // Nothing there is no ghost yet: nothing to say.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readGhostFile((folder.path / "missing.ghost").string(), 3));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(GhostFile, AGhostIsReplacedInAFolderMadeForItAndNeverByOneTheReaderWouldSkip) {
    RideFolder folder;
    const std::string ghosts = ghostFolderBeside((folder.path / "Settings.ini").string());
    EXPECT_EQ(ghosts, (folder.path / "Ghosts").string());
    const std::string file = ghostFileIn(ghosts, 12);
    EXPECT_EQ(file, (folder.path / "Ghosts" / "song-12.ghost").string());

    ASSERT_TRUE(writeGhostFile(file, 12, scriptedRide(1, 500)));
    ASSERT_TRUE(writeGhostFile(file, 12, scriptedRide(2, 700)));
    EXPECT_EQ(readGhostFile(file, 12), scriptedRide(2, 700));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ghosts)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"song-12.ghost"});

    errno = 0;
    EXPECT_FALSE(writeGhostFile(file, 12, TRideRecording{}));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(readGhostFile(file, 12), scriptedRide(2, 700));

    // A file where the folder should be: nothing stored, and why.
    putFile(folder.path / "Blocked", "x");
    errno = 0;
    EXPECT_FALSE(writeGhostFile((folder.path / "Blocked" / "song-1.ghost").string(), 1, scriptedRide(1, 10)));
    EXPECT_NE(errno, 0);
}

// The writer is a real process (tests/records/writer) storing ride after ride through the
// launcher's own code, killed at a random moment of its writing.
pid_t startWriter(const std::vector<std::string>& arguments, int* output) {
    return startWriterProcess(GHOST_FILE_WRITER, arguments, output);
}

TEST(GhostFileKill, AKillDuringAWriteLeavesTheOldGhostOrTheNewOneWhole) {
    RideFolder folder;
    const fs::path ghosts = folder.path / "Ghosts";
    const std::string file = (ghosts / "song-1.ghost").string();
    std::mt19937 random(35);
    std::uniform_int_distribution<int> delay(0, 4000);  // microseconds into the writing
    int32_t lastRound = 0;
    for (int kill = 1; kill <= 200; ++kill) {
        int output = -1;
        const pid_t pid = startWriter({file, "forever"}, &output);
        ASSERT_GT(pid, 0);
        // Wait until it has stored its first ghost, so that the kill lands among the writes.
        const bool started = killWhileWriting(pid, output, delay(random));
        ASSERT_EQ(exitStatus(pid), 128 + SIGKILL) << "kill " << kill;
        ASSERT_TRUE(started) << "kill " << kill;

        // A whole ghost the reader takes without a word, and exactly one of the writer's rides.
        testing::internal::CaptureStderr();
        const std::optional<TRideRecording> ride = readGhostFile(file, 1);
        ASSERT_EQ(testing::internal::GetCapturedStderr(), "") << "kill " << kill;
        ASSERT_TRUE(ride) << "kill " << kill;
        const int32_t round = ride->finalScore();
        ASSERT_GE(round, 1) << "kill " << kill;
        ASSERT_EQ(*ride, writerRide(round)) << "kill " << kill;
        lastRound = std::max(lastRound, round);

        // At most the one temporary file a killed write leaves, which the next write replaces.
        for (const auto& entry : fs::directory_iterator(ghosts))
            ASSERT_TRUE(entry.path() == file || entry.path().filename() == "song-1.ghost.tmp") << entry.path();
    }
    // A write that finishes takes the leftover with it.
    int output = -1;
    const pid_t pid = startWriter({file, "once", std::to_string(lastRound + 1)}, &output);
    ASSERT_GT(pid, 0);
    close(output);
    ASSERT_EQ(exitStatus(pid), 0);
    EXPECT_FALSE(fs::exists(ghosts / "song-1.ghost.tmp"));
    EXPECT_EQ(readGhostFile(file, 1), writerRide(lastRound + 1));
}

}  // namespace
