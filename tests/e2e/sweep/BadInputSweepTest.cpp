// Bad input, start to end: the launcher (in this process, its message boxes recorded) starts
// rides with the real engine, the real audio library and a fresh copy of the game's folder, on
// a virtual screen of its own, for every kind of bad file a player can pick. Each ride ends with
// a clear message or as a normal short ride, nothing crashes, and the scores stored before are
// all still there afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zip.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>

#include <fstream>
#include <functional>
#include <random>

#include "game/Game.h"
#include "launcher/MainForm.h"
#include "records/SettingsFile.h"
#include "platform/ProgramFolder.h"
#include "tests/e2e/Desk.h"
#include "tests/e2e/GameCopy.h"

namespace {

struct TMessage {
    QMessageBox::Icon icon;
    QString caption, text;
};

void spit(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// What a case makes in the music folder, and what the player does before Start.
enum class EOutcome { message, shortRide };

struct TCase {
    const char* what;
    // Makes the file; returns the path the player picks.
    std::function<fs::path(const fs::path& music, const fs::path& oneSecondSong)> make;
    EOutcome outcome;
    // Runs after the file is selected and before Start.
    std::function<void(const fs::path& picked)> beforeStart = nullptr;
};

std::string randomBytes(size_t count) {
    std::mt19937 random(1234);
    std::string bytes(count, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

// Takes one entry out of the game's data pack.
bool removePackEntry(const fs::path& pack, const char* entry) {
    int error = 0;
    zip_t* archive = zip_open(pack.c_str(), 0, &error);
    if (archive == nullptr) return false;
    const zip_int64_t index = zip_name_locate(archive, entry, 0);
    const bool removed = index >= 0 && zip_delete(archive, static_cast<zip_uint64_t>(index)) == 0;
    return zip_close(archive) == 0 && removed;
}

class BadInputSweep : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desk.ready()) << "no virtual screen (Xvfb)";
        setenv("DISPLAY", desk.display().c_str(), 1);
        for (const auto& [key, value] : desk.environment())
            if (key != "QT_QPA_PLATFORM") setenv(key.c_str(), value.c_str(), 1);
        for (const auto& [key, value] : game.environment()) setenv(key.c_str(), value.c_str(), 1);
        fs::remove(game.music() / "Sonorail - First Ride.mp3");
        oneSecondSong = game.root / "one second.mp3";
        ASSERT_TRUE(makeSong(oneSecondSong, 1));
    }

    std::unique_ptr<TMainForm> openLauncher() {
        auto form = std::make_unique<TMainForm>(game.folder.string() + "/");
        form->setMessageBox([this](QMessageBox::Icon icon, const QString& caption, const QString& text) {
            messages.push_back({icon, caption, text});
        });
        form->CheckBoxFscr->setChecked(false);  // a small window is enough here
        form->show();
        QApplication::processEvents();
        return form;
    }

    TDesk desk;
    TGameCopy game;
    fs::path oneSecondSong;
    std::vector<TMessage> messages;
};

TEST_F(BadInputSweep, EveryBadFileEndsWithAClearMessageOrAShortRideAndNoScoreIsLost) {
    // Scores from earlier rides, one under an escaped key.
    const std::vector<std::pair<std::string, int32_t>> earlier = {
        {"/music/old favourite.mp3", 4200}, {"/music/a=b.mp3", 350}, {"/music/Ünïcødé ♫.ogg", -100}};
    {
        CSettingsFile settings(game.folder.string() + "/");
        for (const auto& [path, score] : earlier) ASSERT_TRUE(settings.scoreStore(path, score));
    }

    const std::string oddName = "a 'quoted' \"name\" = with\na newline, Ünïcødé ♫.mp3";
    const TCase cases[] = {
        {"an empty file",
         [](const fs::path& music, const fs::path&) {
             spit(music / "empty.mp3", "");
             return music / "empty.mp3";
         },
         EOutcome::message},
        {"random bytes named .mp3",
         [](const fs::path& music, const fs::path&) {
             spit(music / "noise.mp3", randomBytes(64 * 1024));
             return music / "noise.mp3";
         },
         EOutcome::message},
        {"a truncated MP3 (plays what is there)",
         [](const fs::path& music, const fs::path& song) {
             const std::string whole = slurp(song);
             spit(music / "truncated.mp3", whole.substr(0, whole.size() / 2));
             return music / "truncated.mp3";
         },
         EOutcome::shortRide},
        {"a file deleted between selection and Start",
         [](const fs::path& music, const fs::path& song) {
             fs::copy_file(song, music / "deleted.mp3");
             return music / "deleted.mp3";
         },
         EOutcome::message, [](const fs::path& picked) { fs::remove(picked); }},
        {"a path with spaces, quotes, '=', a newline and non-ASCII letters",
         [&](const fs::path& music, const fs::path& song) {
             fs::copy_file(song, music / oddName);
             return music / oddName;
         },
         EOutcome::shortRide},
        {"a 1-second song",
         [](const fs::path& music, const fs::path& song) {
             fs::copy_file(song, music / "short.mp3");
             return music / "short.mp3";
         },
         EOutcome::shortRide},
        {"a data pack with a missing entry",
         [&](const fs::path& music, const fs::path& song) {
             EXPECT_TRUE(removePackEntry(game.folder / "data.zip", "star.png"));
             fs::copy_file(song, music / "no star.mp3");
             return music / "no star.mp3";
         },
         EOutcome::shortRide},
    };

    // A build whose tests have not run yet has no log: this test's lines start at its beginning.
    std::error_code noLogYet;
    const uintmax_t logSize = fs::file_size(fs::path(platformProgramFolder()) / "sonorail.log", noLogYet);
    const uintmax_t logStart = noLogYet ? 0 : logSize;
    std::unique_ptr<TMainForm> form = openLauncher();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        const fs::path picked = c.make(game.music(), oneSecondSong);
        form->setDirectory(QString::fromStdString(game.music().string()));
        ASSERT_TRUE(form->setFileName(QString::fromStdString(picked.string())));
        if (c.beforeStart) c.beforeStart(picked);
        form->ButtonStartClick();
        ASSERT_EQ(messages.size(), 1u);
        const TMessage& shown = messages[0];
        const int32_t stored = form->settingsFile().scoreLookup(picked.string());
        if (c.outcome == EOutcome::message) {
            EXPECT_EQ(shown.icon, QMessageBox::Critical);
            EXPECT_TRUE(shown.text.contains("could not be played")) << shown.text.toStdString();
            // With the audio library's reason.
            EXPECT_TRUE(shown.text.contains("\n\nWhy: ")) << shown.text.toStdString();
            EXPECT_TRUE(shown.text.contains("No score was stored.")) << shown.text.toStdString();
            EXPECT_EQ(stored, -1);
        } else {
            EXPECT_EQ(shown.caption, "You WIN!!!") << shown.text.toStdString();
            EXPECT_TRUE(shown.text.startsWith("Your score is:")) << shown.text.toStdString();
            EXPECT_EQ(QString("Your score is:%1").arg(stored), shown.text);
        }
        EXPECT_TRUE(form->isVisible()) << "the launcher did not come back";
    }

    // A folder named like a song is no file to pick; a ride started on it anyway (a list that
    // went stale) ends as unplayable music.
    const fs::path folder = game.music() / "folder.mp3";
    fs::create_directories(folder);
    form->setDirectory(QString::fromStdString(game.music().string()));
    EXPECT_TRUE(form->FileListBox->findItems("folder.mp3", Qt::MatchExactly).isEmpty());
    EXPECT_FALSE(form->setFileName(QString::fromStdString(folder.string())));
    {
        std::filesystem::current_path(game.folder);
        CGame ride(2, false, folder.c_str());
        EXPECT_EQ(ride.rideEnd(), TRideEnd::MusicUnplayable);
        EXPECT_EQ(ride.musicFailure, "it is not a regular file");
    }

    form->close();
    CSettingsFile settings(game.folder.string() + "/");
    for (const auto& [path, score] : earlier) EXPECT_EQ(settings.scoreLookup(path), score) << path;
    // The engine's log is this test program's (it lives beside the running program).
    const std::string log = slurp(fs::path(platformProgramFolder()) / "sonorail.log").substr(logStart);
    EXPECT_NE(log.find("data.zip|star.png"), std::string::npos) << "the missing pack entry was not logged";
    for (const char* reason : {"Can't play music file: the file is empty.", "Can't play music file: No such file or directory."})
        EXPECT_NE(log.find(reason), std::string::npos) << reason;
}

}  // namespace
