// The demo song beside the program: a real MP3 a new player can ride at once, with a quiet
// intro and loud drops so that the ride has something to follow, mastered as loud as the music
// a player owns.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QListWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "launcher/MusicFiles.h"
#include "tests/launcher/LauncherFixture.h"
#include "tools/demo-song/Loudness.h"

namespace {

std::vector<fs::path> demoSongs() {
    std::vector<fs::path> songs;
    for (const auto& entry : fs::directory_iterator(DEMO_SONG_FOLDER))
        if (entry.path().extension() == ".mp3") songs.push_back(entry.path());
    return songs;
}

// Root mean square of the left channel from one time to another.
double loudness(SNDFILE* file, const SF_INFO& info, double from, double to) {
    sf_seek(file, static_cast<sf_count_t>(from * info.samplerate), SEEK_SET);
    std::vector<float> frames(static_cast<size_t>((to - from) * info.samplerate) * info.channels);
    sf_count_t got = sf_readf_float(file, frames.data(), static_cast<sf_count_t>(frames.size() / info.channels));
    double sum = 0.0;
    for (sf_count_t i = 0; i < got; ++i) sum += frames[i * info.channels] * frames[i * info.channels];
    return got > 0 ? std::sqrt(sum / got) : 0.0;
}

TEST(DemoSong, IsAnMp3OfAboutAMinuteWithAQuietIntroAndALoudDrop) {
    auto songs = demoSongs();
    ASSERT_EQ(songs.size(), 1u);
    SF_INFO info{};
    SNDFILE* file = sf_open(songs[0].c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_MPEG);
    EXPECT_EQ(info.channels, 2);
    const double seconds = static_cast<double>(info.frames) / info.samplerate;
    EXPECT_GT(seconds, 60.0);
    EXPECT_LT(seconds, 90.0);
    // The drop lands on bar 16 at 128 beats a minute: 30 s in.
    const double intro = loudness(file, info, 1.0, 7.0), drop = loudness(file, info, 31.0, 44.0);
    EXPECT_GT(intro, 0.005);
    EXPECT_GT(drop, 2.0 * intro);
    sf_close(file);
}

// Stereo frames of a signal, `seconds` long at `rate`.
struct TStereo {
    std::vector<float> left, right;
    void append(double seconds, int rate, double amplitude, double hertz) {
        const auto frames = static_cast<size_t>(seconds * rate);
        for (size_t n = 0; n < frames; ++n) {
            const auto v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hertz * static_cast<double>(n) / rate));
            left.push_back(v);
            right.push_back(v);
        }
    }
};

double decibels(double db) { return std::pow(10.0, db / 20.0); }

TEST(DemoSong, LoudnessMeterReadsTheBroadcastReferenceSignals) {
    // Sines in both channels read their level in dBFS, at either rate; quiet stretches around a
    // loud one fall under the relative gate and leave its reading alone.
    struct Case {
        const char* name;
        int rate;
        std::vector<std::pair<double, double>> parts;  // seconds, dBFS
        double expected;
    };
    const Case cases[] = {
        {"-23 dBFS at 48 kHz", 48000, {{20.0, -23.0}}, -23.0},
        {"-33 dBFS at 44.1 kHz", 44100, {{20.0, -33.0}}, -33.0},
        {"-36, -23, -36 dBFS", 48000, {{10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}}, -23.0},
        {"-72 dBFS: under the absolute gate", 48000, {{10.0, -72.0}}, -70.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStereo signal;
        for (auto [seconds, db] : c.parts) signal.append(seconds, c.rate, decibels(db), 1000.0);
        EXPECT_NEAR(loudness::integratedLufs(signal.left.data(), signal.right.data(), signal.left.size(), c.rate),
                    c.expected, 0.1);
    }
}

TEST(DemoSong, IsMasteredToAboutMinus11Lufs) {
    auto songs = demoSongs();
    ASSERT_EQ(songs.size(), 1u);
    SF_INFO info{};
    SNDFILE* file = sf_open(songs[0].c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(info.channels, 2);
    std::vector<float> frames(static_cast<size_t>(info.frames) * 2);
    const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> left(static_cast<size_t>(got)), right(static_cast<size_t>(got));
    float peak = 0.0f;
    for (sf_count_t i = 0; i < got; ++i) {
        left[static_cast<size_t>(i)] = frames[2 * static_cast<size_t>(i)];
        right[static_cast<size_t>(i)] = frames[2 * static_cast<size_t>(i) + 1];
        peak = std::max({peak, std::fabs(left[static_cast<size_t>(i)]), std::fabs(right[static_cast<size_t>(i)])});
    }
    const double lufs = loudness::integratedLufs(left.data(), right.data(), left.size(), info.samplerate);
    RecordProperty("integrated_lufs", std::to_string(lufs));
    EXPECT_GE(lufs, -12.0);
    EXPECT_LE(lufs, -10.0);
    EXPECT_LT(peak, 1.0f) << "clipped";
}

using DemoSongFolder = LauncherFixture;

TEST_F(DemoSongFolder, IsWhereTheFirstStartOpens) {
    fs::remove_all(music());
    fs::create_directories(music());
    const fs::path song = demoSongs().at(0);
    fs::copy_file(song, music() / song.filename());
    auto form = open();
    ASSERT_EQ(form->FileListBox->count(), 1);
    EXPECT_EQ(form->FileListBox->item(0)->text().toStdString(), song.filename().string());
    // The launcher knows it by the name the build gives it, and chooses it.
    EXPECT_EQ(song.filename().string(), kDemoSongName);
    EXPECT_EQ(form->selectedFile(), (music() / song.filename()).string());
}

}  // namespace
