// Files that are not music, or not what they claim to be: every opening fails cleanly and at
// once. And names that are unusual but valid open like any other.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "AudioFixtures.h"
#include "AudioTestSupport.h"

namespace {

// One case of the table: a label for failure messages, and a maker that builds the file inside the
// fresh TempDir it is given and returns the path both openings are tried on.
struct TBadFile {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // returns the path to open
};

// Writes the bytes under the directory and returns that same path, so most table entries fit in
// one expression.
std::string written(const TempDir& dir, const char* name, const std::vector<unsigned char>& bytes) {
    writeBytes(dir / name, bytes);
    return dir / name;
}

// A fixed seed gives the same bytes on every run, so a failing case can be reproduced; each byte
// is the low eight bits of one generator output.
std::vector<unsigned char> randomBytes(unsigned seed, size_t count) {
    std::mt19937 generator(seed);
    std::vector<unsigned char> bytes(count);
    for (auto& b : bytes) b = static_cast<unsigned char>(generator());
    return bytes;
}

// One second of stereo 440 Hz at half amplitude, 44100 frames at 44100 Hz, written as whole.mp3 in
// dir, so callers sharing the folder must not reuse that name.
std::vector<unsigned char> someMp3(const TempDir& dir) {
    EXPECT_TRUE(writeTone(dir / "whole.mp3", EToneFormat::mp3, 44100, 2, 44100, sine(440.0, 44100, 0.5)));
    return readBytes(dir / "whole.mp3");
}

// Random bytes with well-formed MPEG frame headers dropped here and there: a frame sync alone
// proves nothing.
std::vector<unsigned char> randomWithFrameHeaders(unsigned seed, size_t count, int headers) {
    auto bytes = randomBytes(seed, count);
    std::mt19937 generator(seed);
    const unsigned char header[] = {0xFF, 0xFB, 0x90, 0x64};  // MPEG-1 layer 3, 128 kbit/s, 44.1 kHz
    for (int i = 0; i < headers; ++i) {
        // The first header always sits at offset 0, so the file starts like an MP3. The others
        // land between 0 and count − 5, which keeps all four bytes inside the vector; this needs
        // count above 4. Later headers may overwrite earlier ones.
        size_t at = i == 0 ? 0 : generator() % (count - 4);
        std::copy(header, header + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return bytes;
}

// The arguments describe only the input; the output path goes last, and ffmpeg picks the container
// from its extension (.png, .jpg, .mp4).
std::string madeByFfmpeg(const TempDir& dir, const char* name, const std::string& arguments) {
    EXPECT_TRUE(runFfmpeg(arguments + " " + quoted(dir / name))) << name;
    return dir / name;
}

const TBadFile kBadFiles[] = {
    {"missing", [](const TempDir& dir) { return (dir / "no such file.mp3").string(); }},
    {"directory", [](const TempDir& dir) { return dir.path.string(); }},
    {"empty", [](const TempDir& dir) { return written(dir, "empty.mp3", {}); }},
    {"text named mp3",
     [](const TempDir& dir) {
         // Two hundred lines of plain text, about 10 KB, with nothing of audio in them.
         std::string text;
         for (int i = 0; i < 200; ++i) text += "These are the words of a song, not the song itself.\n";
         return written(dir, "lyrics.mp3", {text.begin(), text.end()});
     }},
    {"mp3 cut inside its first frame",
     [](const TempDir& dir) {
         auto bytes = someMp3(dir);
         bytes.resize(300);
         return written(dir, "cut.mp3", bytes);
     }},
    {"random bytes 1", [](const TempDir& dir) { return written(dir, "noise1.mp3", randomBytes(1, 65536)); }},
    {"random bytes 2", [](const TempDir& dir) { return written(dir, "noise2.ogg", randomBytes(2, 4096)); }},
    {"random bytes 3", [](const TempDir& dir) { return written(dir, "noise3.mod", randomBytes(3, 300000)); }},
    {"random bytes 4", [](const TempDir& dir) { return written(dir, "noise4", randomBytes(4, 17)); }},
    {"random bytes with frame headers 1",
     [](const TempDir& dir) { return written(dir, "synced1.mp3", randomWithFrameHeaders(5, 300000, 400)); }},
    {"random bytes with frame headers 2",
     [](const TempDir& dir) { return written(dir, "synced2.mp3", randomWithFrameHeaders(6, 20000, 40)); }},
    {"PNG image",
     [](const TempDir& dir) { return madeByFfmpeg(dir, "cover.png", "-f lavfi -i testsrc=size=320x240 -frames:v 1"); }},
    {"JPEG image",
     [](const TempDir& dir) { return madeByFfmpeg(dir, "cover.jpg", "-f lavfi -i testsrc=size=320x240 -frames:v 1"); }},
    {"video without sound",
     [](const TempDir& dir) {
         return madeByFfmpeg(dir, "clip.mp4", "-f lavfi -i testsrc=size=160x120:duration=2 -c:v mpeg4");
     }},
    {"module cut inside its header",
     [](const TempDir& dir) {
         // A ProTracker header holds a 20-byte title and then 30-byte sample headers, so 600 bytes
         // stops partway through the sample headers.
         auto bytes = tinyModule();
         bytes.resize(600);
         return written(dir, "cut.mod", bytes);
     }},
    {"module with garbage sample headers",
     [](const TempDir& dir) {
         auto bytes = tinyModule();
         // Bytes 20 to 949 are all 31 sample headers (20 + 31 × 30 = 950). The title is left
         // intact, and so is everything after those headers.
         std::fill(bytes.begin() + 20, bytes.begin() + 950, 0xFF);
         return written(dir, "garbled.mod", bytes);
     }},
    {"extended module signature with a broken header",
     [](const TempDir& dir) {
         // Only the text signature and its 0x1A marker are right; padding with 0xFF to 2000 bytes
         // fills the rest of the header with nonsense.
         std::string head = "Extended Module: broken             \x1a";
         std::vector<unsigned char> bytes(head.begin(), head.end());
         bytes.resize(2000, 0xFF);
         return written(dir, "broken.xm", bytes);
     }},
};

class BadFiles : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        // A working device is opened first, so a refusal can only come from the file and not from
        // a missing output.
        ASSERT_NE(audioInitDevice(-1, 44100, 0, nullptr, nullptr), 0u);
    }
};

TEST_F(BadFiles, NoOpeningAcceptsThem) {
    for (const TBadFile& bad : kBadFiles) {
        // Each case gets its own folder, removed at the end of the iteration, so the repeated
        // names cut.mp3 and whole.mp3 never meet.
        TempDir dir;
        const std::string path = bad.make(dir);
        for (uint32_t flags : {0u, kAudioDecodeOnly}) {
            EXPECT_EQ(audioOpenFileStream(0, path.c_str(), 0, 0, flags), 0u) << bad.name << " as a stream, flags " << flags;
            // With flags 0 the module loader is given kAudioModuleRamp instead. The decode-only
            // pass hands the same flag to both openings.
            uint32_t moduleFlags = flags == 0 ? kAudioModuleRamp : flags;
            EXPECT_EQ(audioLoadModule(0, path.c_str(), 0, 0, moduleFlags, 0), 0u) << bad.name << " as a module";
        }
    }
    // Null and empty paths, and a memory block of nothing.
    EXPECT_EQ(audioOpenFileStream(0, nullptr, 0, 0, kAudioDecodeOnly), 0u);
    EXPECT_EQ(audioOpenFileStream(0, "", 0, 0, kAudioDecodeOnly), 0u);
    EXPECT_EQ(audioLoadModule(0, nullptr, 0, 0, kAudioDecodeOnly, 0), 0u);
    EXPECT_EQ(audioOpenFileStream(1, nullptr, 0, 100, kAudioDecodeOnly), 0u);
    EXPECT_EQ(audioOpenFileStream(1, "abc", 0, 0, kAudioDecodeOnly), 0u);
}

// Exit status 0 when neither opening accepts the file.
int openingsRefuse(const std::string& path) {
    // The answer travels as an exit status so that it can leave the forked child, where a gtest
    // expectation would never reach the parent's results.
    bool refused = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly) == 0 &&
                   audioLoadModule(0, path.c_str(), 0, 0, kAudioDecodeOnly, 0) == 0;
    return refused ? 0 : 1;
}

TEST_F(AudioTest, AnUnreadableFileIsRefused) {
    TempDir dir;
    // A tenth of a second of silent but valid WAV, so the file's permissions are the only thing
    // that can stop the opening.
    ASSERT_TRUE(writeTone(dir / "locked.wav", EToneFormat::wav, 44100, 2, 4410, silence()));
    const std::string path = dir / "locked.wav";
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    if (geteuid() != 0) {
        EXPECT_EQ(openingsRefuse(path), 0);
        return;
    }
    // Root reads any file whatever its permissions, so try as nobody, in a child process.
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped before the user, because after setuid the process could no longer
        // change its group. Exit 2 marks a failed drop, apart from an opened file (1).
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(openingsRefuse(path));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that crashed rather than exited fails here, not as a wrong status.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 2 ? "could not become nobody" : "the file was opened");
}

TEST_F(BadFiles, AModuleWithMpegAudioInItsSampleIsPlayedAsAModule) {
    TempDir dir;
    // The square-wave sample grows by a whole MP3 file: a chain of frames near the start.
    auto module = tinyModule();
    auto mp3 = someMp3(dir);
    // The sample grows from the 32 bytes it already holds to 32 plus the MP3, in 16-bit words
    // rounded down. For example, an 8001-byte MP3 gives 4016 words, and 8000 of its bytes are
    // appended.
    const size_t words = (32 + mp3.size()) / 2;
    ASSERT_LT(words, 65536u);
    // The first sample's length field sits 22 bytes into its header, big-endian and counted in
    // words; the check above keeps it within 16 bits.
    module[20 + 22] = static_cast<unsigned char>(words >> 8);
    module[20 + 23] = static_cast<unsigned char>(words & 0xFF);
    module.insert(module.end(), mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(2 * words - 32));
    const std::string path = written(dir, "sampled.mod", module);
    for (uint32_t flags : {0u, kAudioDecodeOnly})
        EXPECT_EQ(audioOpenFileStream(0, path.c_str(), 0, 0, flags), 0u) << "flags " << flags;
    EXPECT_NE(audioLoadModule(0, path.c_str(), 0, 0, kAudioDecodeOnly, 0), 0u);
}

TEST_F(BadFiles, AnMp3CutInTheMiddlePlaysWhatIsThereAndEnds) {
    TempDir dir;
    auto bytes = someMp3(dir);
    // Half the file plus 77 bytes, so the cut lands inside a frame rather than on a boundary.
    bytes.resize(bytes.size() / 2 + 77);  // mid-frame
    const std::string path = written(dir, "half.mp3", bytes);
    AudioHandle channel = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
    ASSERT_NE(channel, 0u);
    uint64_t position = 0;
    while (audioIsActive(channel)) {
        audioLevel(channel);
        position = audioPositionBytes(channel, kAudioPositionBytes);
        // 176400 bytes is one second of 44100 Hz stereo 16-bit audio (44100 × 2 × 2), which is the
        // whole uncut tone.
        ASSERT_LT(position, 176400u) << "more than the whole file came out";
    }
    // Half the bytes should give about half a second; the margin of 0.1 allows for frame and
    // padding slack.
    EXPECT_NEAR(double(position) / 176400.0, 0.5, 0.1);
}

TEST_F(AudioTest, UnusualNamesOpenLikeAnyOther) {
    TempDir dir;
    ASSERT_TRUE(writeTone(dir / "plain.wav", EToneFormat::wav, 44100, 2, 4410, sine(440.0, 44100, 0.5)));
    const auto bytes = readBytes(dir / "plain.wav");
    // Quotes, a newline, non-Latin letters, shell characters and a leading space, each able to
    // break a path that is quoted or split along the way.
    const char* names[] = {
        "with spaces.wav",     "it's \"quoted\".wav", "key=value.wav",  "line\nbreak.wav",
        "Déjà vu – Ærø.wav",   "日本の歌.wav",         "semi;colon&amp.wav", " leading space.wav",
    };
    for (const char* name : names) {
        writeBytes(dir / name, bytes);
        const std::string path = dir / name;
        AudioHandle channel = audioOpenFileStream(0, path.c_str(), 0, 0, kAudioDecodeOnly);
        EXPECT_NE(channel, 0u) << name;
        // 0.1 s × 44100 × 4 bytes per stereo frame: the header was actually read, and the stream
        // did not merely open.
        EXPECT_EQ(audioSecondsToBytes(channel, 0.1), 17640u) << name;
        audioFreeStream(channel);
    }
    writeBytes(dir / "Ünïcödé module.mod", tinyModule());
    EXPECT_NE(audioLoadModule(0, (dir / "Ünïcödé module.mod").c_str(), 0, 0, kAudioDecodeOnly, 0), 0u);
}

}  // namespace
