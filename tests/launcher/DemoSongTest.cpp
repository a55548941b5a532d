// The demo song beside the program: a real MP3 a new player can ride at once, with quiet and
// loud parts so that the ride has something to follow.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QListWidget>

#include <cmath>
#include <filesystem>
#include <vector>

#include "tests/launcher/LauncherFixture.h"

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

TEST(DemoSong, IsAnMp3OfAboutAMinuteWithQuietAndLoudParts) {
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
    const double intro = loudness(file, info, 1.0, 7.0), chorus = loudness(file, info, 24.0, 36.0);
    EXPECT_GT(intro, 0.005);
    EXPECT_GT(chorus, 2.0 * intro);
    sf_close(file);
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
}

}  // namespace
