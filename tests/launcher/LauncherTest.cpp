// The launcher as the player meets it: first start, choosing a file, riding, the score box and
// label, the stored scores and choices, and what happens when a ride can't start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "launcher/MusicFiles.h"
#include "launcher/Volumes.h"
#include "platform/ProfileFile.h"
#include "tests/fakes/Unprivileged.h"
#include "tests/launcher/LauncherFixture.h"

using ::testing::AllOf;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

QStringList listed(const TMainForm& form) {
    QStringList names;
    // The names in the file list, in the order it shows them.
    for (int row = 0; row < form.FileListBox->count(); ++row) names << form.FileListBox->item(row)->text();
    return names;
}

std::string readScore(const std::string& file, const QString& path) {
    // The stored best score for a full path in the Score section, or "(none)" when there is none.
    return platformProfileReadString(file, "Score", path.toStdString(), "(none)", ProfileKeyCase::Match);
}

// The next widget that Tab moves to (parts of a control, such as its scroll bars, are no stops).
QWidget* nextTabStop(QWidget* widget) {
    // Walks the focus chain round until it comes back to the start; the first enabled widget that
    // takes Tab focus wins, and nullptr means none did.
    for (QWidget* next = widget->nextInFocusChain(); next != widget; next = next->nextInFocusChain())
        if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled()) return next;
    return nullptr;
}

using Launcher = LauncherFixture;

TEST_F(Launcher, FirstStartWithoutASettingsFileOpensTheMusicFolder) {
    auto form = open();
    // Index 2 of the resolution list is 1024 x 768.
    EXPECT_EQ(form->ComboBoxRes->currentIndex(), 2);
    EXPECT_EQ(form->ComboBoxRes->currentText(), "1024 x 768");
    EXPECT_TRUE(form->CheckBoxFscr->isChecked());
    EXPECT_EQ(form->directory(), QString::fromStdString(music().string()));
    // The drive is the volume holding the folder shown, and the drive box is set to it.
    EXPECT_EQ(form->drive(), volumeRootOf(form->directory()));
    EXPECT_EQ(form->DriveComboBox->currentData().toString(), form->drive());
    // Every format the audio library plays, whatever the letter case; nothing else.
    EXPECT_EQ(listed(*form), QStringList({"a song.mp3", "b.ogg", "c.flac", "d.xm", "E.MP3", "f.M4A", "g.wv"}));
    // No demo song here, so the first song listed is chosen.
    EXPECT_EQ(form->selectedPath(), musicFile("a song.mp3"));
    EXPECT_EQ(form->LabelScore->text(), "Best Score: Never Played");
    EXPECT_FALSE(fs::exists(settingsFile()));  // reading creates nothing
}

TEST_F(Launcher, AFirstStartHasTheDemoSongChosenSoStartRidesIt) {
    const fs::path album = folder.path / "Album";
    fs::create_directories(album);
    spit(album / "01 Intro.flac", "");
    // Each case puts the demo song in the music folder or takes it away.
    const std::string demo = (music() / kDemoSongName).string();
    struct Case {
        const char* what;
        bool demoThere;
        std::string stored;  // Settings.ini, empty for none
        std::string chosen;  // the file selected, empty for none
    };
    const Case cases[] = {
        {"first start", true, "", demo},
        {"first start, the demo song taken away", false, "", (music() / "a song.mp3").string()},
        {"the music folder stored without a file", true, "[System]\nlast_dir=" + music().string() + "\nlast_file=\n",
         demo},
        {"a stored file that has gone", true,
         "[System]\nlast_dir=" + music().string() + "\nlast_file=" + (music() / "gone.mp3").string() + "\n", ""},
        {"another folder stored without a file", true, "[System]\nlast_dir=" + album.string() + "\nlast_file=\n", ""},
        {"a stored file", true,
         "[System]\nlast_dir=" + music().string() + "\nlast_file=" + (music() / "c.flac").string() + "\n",
         (music() / "c.flac").string()},
    };
    std::vector<std::string> opened;
    // Every path the ride opens is recorded, to tell which file was ridden.
    audioScript().openFileStream = [&](const std::string& path, uint32_t) {
        opened.push_back(path);
        return 0u;
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case starts without a settings file and then writes the one it stores, if any.
        fs::remove(settingsFile());
        if (test.demoThere) spit(demo, "");
        else fs::remove(demo);
        if (!test.stored.empty()) spit(settingsFile(), test.stored);
        messages.clear();
        opened.clear();
        auto form = open();
        EXPECT_EQ(form->selectedFile(), test.chosen);
        ridesScore(100);
        form->ButtonStartClick();
        // With nothing chosen, Start asks for a file and no ride runs.
        if (test.chosen.empty()) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "Please select music file before start playing the game.");
            EXPECT_EQ(engineRecord().count("run"), 0u);
        } else {
            EXPECT_EQ(engineRecord().count("run"), 1u);
            // The ride opened something, and only the chosen file.
            EXPECT_THAT(opened, AllOf(Not(IsEmpty()), Each(test.chosen)));
        }
    }

    // A file named on the command line is ridden, not the demo song.
    fs::remove(settingsFile());
    spit(demo, "");
    auto form = open();
    ASSERT_EQ(form->selectedFile(), demo);
    ridesScore(100);
    opened.clear();
    // A music file named on the command line is ridden at once, unlike a ride file, which is only
    // opened.
    form->openFromCommandLine((album / "01 Intro.flac").string());
    EXPECT_EQ(engineRecord().count("run"), 1u);
    EXPECT_THAT(opened, AllOf(Not(IsEmpty()), Each((album / "01 Intro.flac").string())));
    EXPECT_EQ(form->selectedFile(), (album / "01 Intro.flac").string());
}

TEST_F(Launcher, StartWithNoFileSelectedAsksForOneAndStaysOpen) {
    // A first start with no music beside the program has nothing to choose.
    for (const auto& entry : fs::directory_iterator(music())) fs::remove(entry.path());
    auto form = open();
    ASSERT_TRUE(form->selectedPath().isEmpty());
    ridesScore(350);
    form->ButtonStartClick();
    ASSERT_EQ(messages.size(), 1u);
    // The ask box has no icon and this caption.
    EXPECT_EQ(messages[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(messages[0].caption, "Ooooops...");
    EXPECT_EQ(messages[0].text, "Please select music file before start playing the game.");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(engineRecord().count("run"), 0u);
    // Asking stores nothing.
    EXPECT_FALSE(fs::exists(settingsFile()));
}

TEST_F(Launcher, ARideShowsItsScoreAndKeepsTheBestUnderTheFullPath) {
    auto form = open();
    const QString song = musicFile("a song.mp3");
    ASSERT_TRUE(form->setFileName(song));
    struct Ride {
        int32_t score;
        const char* label;
        const char* stored;
    };
    // A better score replaces the best; a lower one leaves both the label and the stored value.
    const Ride rides[] = {
        {350, "Best Score: 350", "350"},
        {200, "Best Score: 350", "350"},  // a lower score leaves the best
        {500, "Best Score: 500", "500"},
    };
    for (const Ride& ride : rides) {
        SCOPED_TRACE(ride.score);
        messages.clear();
        ridesScore(ride.score);
        form->ButtonStartClick();
        EXPECT_EQ(engineRecord().count("run"), 1u);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].icon, QMessageBox::Information);
        EXPECT_EQ(messages[0].caption, "You WIN!!!");
        EXPECT_EQ(messages[0].text, QString("Your score is:%1").arg(ride.score));
        EXPECT_EQ(form->LabelScore->text(), ride.label);
        // The score is stored under the song's full path.
        EXPECT_EQ(readScore(settingsFile(), song), ride.stored);
        EXPECT_TRUE(form->isVisible());
    }
    // The ride got the chosen mode, and ran in the program's folder, where it found the engine.
    EXPECT_THAT(engineRecord().starting("initialise")[0], HasSubstr(" 1024x768 fullscreen=1 "));
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(folder.path));

    // A first ride below zero is still a result, minus sign and all.
    const QString other = musicFile("b.ogg");
    ASSERT_TRUE(form->setFileName(other));
    // The second song has no score yet.
    EXPECT_EQ(form->LabelScore->text(), "Best Score: Never Played");
    messages.clear();
    ridesScore(-100);
    form->ButtonStartClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Your score is:-100");
    EXPECT_EQ(form->LabelScore->text(), "Best Score: -100");
    EXPECT_EQ(readScore(settingsFile(), other), "-100");

    // Selecting a file shows what is stored for it.
    ASSERT_TRUE(form->setFileName(song));
    EXPECT_EQ(form->LabelScore->text(), "Best Score: 500");
}

TEST_F(Launcher, ADoubleClickOnAFileStartsARide) {
    auto form = open();
    ridesScore(350);
    // A single click chooses c.flac, then the double-click on the same spot rides it.
    QListWidgetItem* item = form->FileListBox->findItems("c.flac", Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr);
    const QPoint centre = form->FileListBox->visualItemRect(item).center();
    QTest::mouseClick(form->FileListBox->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(form->FileListBox->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(engineRecord().count("run"), 1u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Your score is:350");
    EXPECT_EQ(readScore(settingsFile(), musicFile("c.flac")), "350");
}

TEST_F(Launcher, ARideThatNeverRanSaysWhatFailedAndStoresNothing) {
    struct Case {
        bool engineInstalled;
        const char* says;
    };
    // Without the engine nothing can load; with the engine but music the audio library can't open,
    // the ride runs and fails.
    for (const Case& c : {Case{false, "the game engine could not be loaded"}, Case{true, "the music could not be played"}}) {
        SCOPED_TRACE(c.says);
        messages.clear();
        folder.removeEngine();
        if (c.engineInstalled) folder.installEngine(RECORDING_ENGINE);  // runs, but nothing opens the music
        // The audio library's reason reaches the player as the engine's log has it.
        audioScript().lastError = "FFmpeg has no decoder for its dts audio";
        auto form = open();
        ASSERT_TRUE(form->setFileName(musicFile("a song.mp3")));
        form->ButtonStartClick();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
        EXPECT_THAT(messages[0].text.toStdString(), HasSubstr(c.says));
        if (c.engineInstalled) {
            // The reason reaches the box only when the engine ran and logged it.
            EXPECT_THAT(messages[0].text.toStdString(), HasSubstr("\n\nWhy: FFmpeg has no decoder for its dts audio.\n\n"));
            EXPECT_THAT(engineRecord().starting("log"),
                        ::testing::Contains("log 3 Game 258 Can't play music file: FFmpeg has no decoder for its dts audio."));
        }
        EXPECT_THAT(messages[0].text.toStdString(), HasSubstr("No score was stored."));
        EXPECT_THAT(messages[0].text.toStdString(),
                    HasSubstr(c.engineInstalled ? "log in " + folder.path.string() : "engine/libVoxlane.so"));
        EXPECT_EQ(form->LabelScore->text(), "Best Score: Never Played");
        // Nothing was written to the settings.
        EXPECT_FALSE(fs::exists(settingsFile()));
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(Launcher, ARideCancelledWhileTheMusicIsAnalysedStoresNothingAndSaysSo) {
    auto form = open();
    ASSERT_TRUE(form->setFileName(musicFile("a song.mp3")));
    ridesScore(350);
    form->ButtonStartClick();
    // The settings as the first ride left them, to compare after the cancelled one.
    const std::string stored = slurp(settingsFile());
    ASSERT_EQ(readScore(settingsFile(), musicFile("a song.mp3")), "350");

    // A decode channel that takes its time (at most 2 s), and a player who stops at the first
    // sight of the progress bar, with a better score in hand had the ride gone on.
    endsWithScore(900);
    // The progress bar is offered and any tick asks to cancel, so the ride stops at the first
    // check.
    engineRecord().offerProgress = true;
    engineRecord().cancelAt = [](uint32_t) { return true; };
    AudioScript& audio = audioScript();
    audio.recordQueries = false;
    // Opened with flags 0 the file gets handle 1, the music; opened any other way, handle 2, the
    // decode channel.
    audio.openFileStream = [](const std::string&, uint32_t flags) { return flags == 0 ? 1u : 2u; };
    uint64_t readings = 0;
    // The music stays active; the decode channel stays active for its first 2000 level readings.
    audio.isActive = [&readings](AudioHandle h) -> uint32_t { return h == 1 || (h == 2 && readings < 2000); };
    // Each reading waits 1 ms, so 2000 readings take at least 2 s.
    audio.level = [&readings](AudioHandle) {
        ++readings;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0u;
    };
    // The decode position grows by 100 bytes for each reading.
    audio.position = [&readings](AudioHandle) { return readings * 100; };
    messages.clear();
    form->ButtonStartClick();

    // One progress value was shown before the cancel.
    EXPECT_EQ(engineRecord().progressFractions.size(), 1u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages[0].text, "The ride was cancelled while the music was being analysed.\n\nNo score was stored.");
    // The settings file is byte for byte what it was.
    EXPECT_EQ(slurp(settingsFile()), stored);
    EXPECT_EQ(form->LabelScore->text(), "Best Score: 350");
    EXPECT_TRUE(form->isVisible());

    // And the launcher rides on as before.
    audioScript().reset();
    messages.clear();
    ridesScore(500);
    form->ButtonStartClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Your score is:500");
    EXPECT_EQ(readScore(settingsFile(), musicFile("a song.mp3")), "500");
}

TEST_F(Launcher, AScoreThatCannotBeSavedIsReported) {
    fs::create_directories(settingsFile());  // a folder where the file should be: unreadable, unwritable
    auto form = open();
    ASSERT_TRUE(form->setFileName(musicFile("a song.mp3")));
    ridesScore(350);
    form->ButtonStartClick();
    // The score box still comes first, then a warning that the settings could not be saved.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Your score is:350");
    EXPECT_EQ(messages[1].icon, QMessageBox::Warning);
    EXPECT_THAT(messages[1].text.toStdString(), HasSubstr("could not be saved in " + settingsFile()));
    // The label shows the score although it was not saved.
    EXPECT_EQ(form->LabelScore->text(), "Best Score: 350");
}

TEST_F(Launcher, ClosingStoresTheChoicesAndTheNextStartAppliesThem) {
    const QString song = musicFile("b.ogg");
    {
        auto form = open();
        // Index 5 is "1440 X 900 (wide)", as the next start shows.
        form->ComboBoxRes->setCurrentIndex(5);
        form->CheckBoxFscr->setChecked(false);
        ASSERT_TRUE(form->setFileName(song));
        // Closing the window stores the choices.
        form->close();
    }
    const std::string file = settingsFile();
    // The resolution is stored as its index in the list, full screen as 0 or 1.
    EXPECT_EQ(platformProfileReadString(file, "System", "res", ""), "5");
    EXPECT_EQ(platformProfileReadString(file, "System", "fscr", ""), "0");
    EXPECT_EQ(platformProfileReadString(file, "System", "last_drive", ""), volumeRootOf(song).toStdString());
    EXPECT_EQ(platformProfileReadString(file, "System", "last_dir", ""), music().string());
    EXPECT_EQ(platformProfileReadString(file, "System", "last_file", ""), song.toStdString());

    auto form = open();
    EXPECT_EQ(form->ComboBoxRes->currentText(), "1440 X 900 (wide)");
    EXPECT_FALSE(form->CheckBoxFscr->isChecked());
    EXPECT_EQ(form->selectedPath(), song);

    // Choices made since are not thrown away when the window comes back after a ride.
    form->CheckBoxFscr->setChecked(true);
    // Index 0 is 800 x 600, which the ride must get.
    form->ComboBoxRes->setCurrentIndex(0);
    ASSERT_TRUE(form->setFileName(musicFile("c.flac")));
    ridesScore(350);
    form->ButtonStartClick();
    EXPECT_THAT(engineRecord().starting("initialise")[0], HasSubstr(" 800x600 fullscreen=1 "));
    EXPECT_TRUE(form->CheckBoxFscr->isChecked());
    EXPECT_EQ(form->ComboBoxRes->currentIndex(), 0);
    EXPECT_EQ(form->selectedPath(), musicFile("c.flac"));
    EXPECT_EQ(form->LabelScore->text(), "Best Score: 350");
}

TEST_F(Launcher, StoredValuesThatDoNotFitTheControlsAreHandled) {
    struct Case {
        const char* system;
        int resIndex;
        bool fullscreen;
    };
    // A number beyond the list or below zero leaves no resolution chosen; a word gives 0; a
    // leading plus sign and trailing letters are read past.
    const Case cases[] = {
        {"res=9\nfscr=2", -1, false},   {"res=-1\nfscr=yes", -1, false}, {"res=abc\nfscr=1", 0, true},
        {"res=+3\nfscr=01", 3, true},   {"res=7x\nfscr=", 7, true},
        // One pair of matching quotes is not part of a value; a lone quote is.
        {"res=\"3\"\nfscr='0'", 3, false}, {"res='5'\nfscr=\"1\"", 5, true}, {"res=\"3\nfscr=\"1'", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        spit(settingsFile(), std::string("[System]\n") + c.system + "\n");
        auto form = open();
        EXPECT_EQ(form->ComboBoxRes->currentIndex(), c.resIndex);
        EXPECT_EQ(form->CheckBoxFscr->isChecked(), c.fullscreen);
        // None of these values brings a message box.
        EXPECT_TRUE(messages.empty());
    }
    // With no resolution chosen the ride gets -1 and opens 800 x 600.
    spit(settingsFile(), "[System]\nres=12\n");
    auto form = open();
    ASSERT_TRUE(form->setFileName(musicFile("a song.mp3")));
    ridesScore(50);
    form->ButtonStartClick();
    EXPECT_THAT(engineRecord().starting("initialise")[0], HasSubstr(" 800x600 "));
}

TEST_F(Launcher, PlacesThatNoLongerExistAreSkippedQuietly) {
    // A drive that is no mounted volume means the root volume; a folder that has gone opens its
    // nearest surviving parent; a file that has gone leaves nothing selected; later steps still apply.
    spit(settingsFile(), "[System]\nlast_drive=C\nlast_dir=" + (music() / "gone" / "deeper").string() +
                             "\nlast_file=" + (music() / "gone.mp3").string() + "\n");
    {
        auto form = open();
        // The nearest surviving parent of the gone folder is the music folder itself.
        EXPECT_EQ(form->directory(), QString::fromStdString(music().string()));
        EXPECT_TRUE(form->selectedPath().isEmpty());
        EXPECT_TRUE(messages.empty());
    }
    spit(settingsFile(), "[System]\nlast_drive=/no/such/volume\nlast_dir=/no/such/folder\nlast_file=" +
                             musicFile("E.MP3").toStdString() + "\n");
    auto form = open();
    // A folder that cannot be found does not stop the stored file being chosen.
    EXPECT_EQ(form->selectedPath(), musicFile("E.MP3"));
    EXPECT_TRUE(messages.empty());

    fs::remove_all(music());
    // With the music folder gone and only a drive letter stored, the drive is the root volume.
    spit(settingsFile(), "[System]\nlast_drive=C\n");
    auto bare = open();
    EXPECT_EQ(bare->drive(), "/");
}

TEST_F(Launcher, OddFileNamesAndLongFoldersRoundTrip) {
    // Names holding an equals sign, percent signs with and without a valid escape after them, a
    // line break, and two that differ in letter case only.
    const char* odd[] = {"a=b.mp3", "100%.mp3", "100%3D.mp3", "line\nbreak.mp3", "Case.mp3", "case.mp3"};
    for (const char* name : odd) spit(music() / name, "");
    {
        auto form = open();
        // Each name gets a score 50 higher than the one before: 150, 200 and so on.
        int32_t score = 100;
        for (const char* name : odd) {
            ASSERT_TRUE(form->setFileName(musicFile(name))) << name;
            ridesScore(score += 50);
            form->ButtonStartClick();
        }
    }
    auto form = open();
    int32_t score = 100;
    for (const char* name : odd) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(form->setFileName(musicFile(name)));
        // Each name reads back its own score, so no two names were stored under the same key.
        EXPECT_EQ(form->LabelScore->text(), QString("Best Score: %1").arg(score += 50));
    }
    // Ordinary paths are stored as they are.
    ASSERT_TRUE(form->setFileName(musicFile("a song.mp3")));
    ridesScore(350);
    form->ButtonStartClick();
    // The ordinary path is written raw, a line of its own under the Score section.
    EXPECT_THAT(slurp(settingsFile()), HasSubstr("\n" + musicFile("a song.mp3").toStdString() + "=350\n"));

    // A folder path far longer than 511 characters comes back whole.
    fs::path deep = music();
    // Six folder names of 100 letters each, k to p, over 600 characters in all.
    for (int level = 0; level < 6; ++level) deep /= std::string(100, static_cast<char>('k' + level));
    fs::create_directories(deep);
    // Choosing the folder and closing stores it; the next start must show it again.
    form->setDirectory(QString::fromStdString(deep.string()));
    form->close();
    auto again = open();
    EXPECT_GT(deep.string().size(), 600u);
    EXPECT_EQ(again->directory(), QString::fromStdString(deep.string()));
}

TEST_F(Launcher, TheVolumesAreRememberedAndTheRideGetsThem) {
    {
        auto form = open();
        // Both volumes start at full.
        EXPECT_EQ(form->TrackBarMusic->value(), 100);
        EXPECT_EQ(form->TrackBarEffects->value(), 100);
        form->TrackBarMusic->setValue(30);
        form->TrackBarEffects->setValue(0);
        ASSERT_TRUE(form->setFileName(musicFile("a song.mp3")));
        ridesScore(350);
        form->ButtonStartClick();
        // Before the engine's loop: the music's to the audio library, the effects' to the engine.
        EXPECT_THAT(audioScript().starting("audioSetVolume"), ::testing::ElementsAre("audioSetVolume 30"));
        EXPECT_THAT(engineRecord().starting("mixer"), ::testing::ElementsAre("mixer setVolume 0"));
        const auto& calls = engineRecord().calls;
        // The effects volume reached the engine before its run.
        EXPECT_LT(std::find(calls.begin(), calls.end(), "mixer setVolume 0"), std::find(calls.begin(), calls.end(), "run"));
        form->close();
    }
    // Closing stored both volumes as numbers.
    EXPECT_EQ(platformProfileReadString(settingsFile(), "System", "music_volume", ""), "30");
    EXPECT_EQ(platformProfileReadString(settingsFile(), "System", "effects_volume", ""), "0");
    auto form = open();
    EXPECT_EQ(form->TrackBarMusic->value(), 30);
    EXPECT_EQ(form->TrackBarEffects->value(), 0);

    // Stored by hand: numbers are held to 0..100, anything else is the full volume rather than
    // a silence the player would take for a fault.
    struct Case {
        const char* stored;
        int volume;
    };
    // 150 is held to 100 and -5 to 0; +40 and 55x read their digits; a value that doesn't start
    // with a number, or is empty, gives full volume.
    for (const Case& c : {Case{"150", 100}, Case{"-5", 0}, Case{"+40", 40}, Case{"55x", 55}, Case{"abc", 100},
                          Case{"", 100}, Case{"x5", 100}}) {
        SCOPED_TRACE(c.stored);
        spit(settingsFile(), std::string("[System]\nmusic_volume=") + c.stored + "\neffects_volume=" + c.stored + "\n");
        auto again = open();
        EXPECT_EQ(again->TrackBarMusic->value(), c.volume);
        EXPECT_EQ(again->TrackBarEffects->value(), c.volume);
    }
}

TEST_F(Launcher, TheWindowCarriesTheTextsThePlayerReads) {
    auto form = open();
    // The window's size is fixed at 346 by 411.
    EXPECT_EQ(form->size(), QSize(346, 411));
    EXPECT_TRUE(form->windowTitle().isEmpty());
    EXPECT_EQ(form->LabelBanner->text(), "Sonorail");
    EXPECT_EQ(form->PageControl->tabText(0), "Game");
    EXPECT_EQ(form->PageControl->tabText(1), "Options and Help");
    EXPECT_EQ(form->PageControl->tabText(2), "About");
    EXPECT_EQ(form->PageControl->currentIndex(), 0);
    EXPECT_EQ(form->ButtonStart->text(), "Start The Ride!");
    QStringList items;
    for (int i = 0; i < form->ComboBoxRes->count(); ++i) items << form->ComboBoxRes->itemText(i);
    // The resolution list in order: the stored res value is an index into it.
    EXPECT_EQ(items, QStringList({"800 x 600", "1024 x 600 (wide)", "1024 x 768", "1280 x 1024", "1366 x 768 (wide)",
                                  "1440 X 900 (wide)", "1600 x 1200", "1920 x 1080 (wide)"}));
    EXPECT_EQ(form->LabelHelp->text().split('\n'),
              QStringList({"Use Arrow keys to move.", "Collect red, green and blue stars.",
                           "Avoid collisions with other objects.",
                           "Collect as many stars of one color at once as possible to make a combo.",
                           "Press ESC to pause game."}));
    EXPECT_EQ(form->LabelEngine->text(), "Voxlane Engine");
    EXPECT_EQ(form->LinkHomepage->text(), "My Homepage");
    for (const TLinkLabel* link : {form->LinkHomepage, form->LinkSecond}) {
        // Each link has an https address and no example host.
        EXPECT_EQ(link->address.scheme(), "https");
        EXPECT_FALSE(link->address.host().contains("example"));
    }
    EXPECT_EQ(form->LabelVersion->text(), "version 1(prototype) date 05.07.2010");
    EXPECT_EQ(form->LabelRelease->text(), QString("Sonorail ") + SONORAIL_VERSION);
    EXPECT_EQ(qApp->property("skinName").toString(), "Nautilus (internal)");
    EXPECT_FALSE(QPixmap(":/skin/tick.xpm").isNull());  // the skin's pictures are built in

    // Tab order within the pages, and the page control itself is no stop.
    EXPECT_EQ(nextTabStop(form->DirectoryListBox), form->FileListBox);
    EXPECT_EQ(nextTabStop(form->FileListBox), form->DriveComboBox);
    EXPECT_EQ(nextTabStop(form->DriveComboBox), form->ButtonStart);
    EXPECT_EQ(nextTabStop(form->ComboBoxRes), form->CheckBoxFscr);
    EXPECT_EQ(nextTabStop(form->CheckBoxFscr), form->TrackBarMusic);
    EXPECT_EQ(nextTabStop(form->TrackBarMusic), form->TrackBarEffects);
    EXPECT_EQ(form->PageControl->focusPolicy(), Qt::NoFocus);
}

TEST_F(Launcher, QuotedPlacesOpenWhatIsInsideTheQuotesAndAreWrittenBackAsBefore) {
    fs::create_directories(music() / "sub");
    spit(music() / "sub" / "x.mp3", "");
    // The folder is stored in double quotes, the file in single ones.
    spit(settingsFile(), "[System]\nlast_dir=\"" + (music() / "sub").string() + "\"\nlast_file='" +
                             (music() / "sub" / "x.mp3").string() + "'\n");
    auto form = open();
    EXPECT_EQ(form->directory(), QString::fromStdString((music() / "sub").string()));
    EXPECT_EQ(form->selectedPath(), musicFile("sub/x.mp3"));
    form->close();
    // Written back without the quotes.
    EXPECT_THAT(slurp(settingsFile()), HasSubstr("\nlast_dir=" + (music() / "sub").string() + "\n"));
    EXPECT_THAT(slurp(settingsFile()), HasSubstr("\nlast_file=" + (music() / "sub" / "x.mp3").string() + "\n"));
}

TEST_F(Launcher, AReadOnlySettingsFileIsLeftAloneAndTheFailedWritesAreReported) {
    const std::string before = "[Score]\n" + musicFile("a song.mp3").toStdString() + "=100\n";
    spit(settingsFile(), before);
    // The settings file is read-only while the folder allows new files, so only the file's own
    // mode stops the writes.
    chmod(settingsFile().c_str(), 0444);
    chmod(folder.path.c_str(), 0777);  // the folder would take a new file; the file's mode says no
    const std::string errors = (folder.path / "errors.txt").string();
    folder.installEngine(RECORDING_ENGINE);
    // Run as an ordinary user; the lambda returns false when any check inside fails.
    EXPECT_TRUE(runUnprivileged([&] {
        auto form = open();
        if (!form->setFileName(musicFile("a song.mp3")) || form->LabelScore->text() != "Best Score: 100") return false;
        // The engine is already in the folder, so only the scoring is set up.
        endsWithScore(350);
        form->ButtonStartClick();
        const bool boxes = messages.size() == 2 && messages[0].text == "Your score is:350" &&
                           messages[1].icon == QMessageBox::Warning &&
                           messages[1].text.toStdString().find("could not be saved in " + settingsFile() +
                                                               ":\nPermission denied") != std::string::npos;
        // Closing fails to store the choices: one line on standard error says so.
        std::fflush(stderr);
        // Standard error is kept aside and pointed at errors.txt while the window closes, then put
        // back.
        const int saved = dup(2), out = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 2);
        form->close();
        std::fflush(stderr);
        dup2(saved, 2);
        ::close(out);
        ::close(saved);
        return boxes;
    }));
    // One line names every key that could not be stored, in the order they are written, with the
    // file and the reason.
    EXPECT_EQ(slurp(errors), "Sonorail: \"res\", \"fscr\", \"last_drive\", \"last_dir\", \"last_file\", \"music_volume\", "
                             "\"effects_volume\", \"star_shapes\", \"colour_blind_palette\", \"calm_visuals\", \"ghost\", "
                             "\"key_left\", \"key_right\", \"key_pause\", \"key_resume\", \"key_end\", \"pad_left\", "
                             "\"pad_right\", \"pad_pause\", \"pad_resume\", \"pad_end\" could not be saved in " +
                                 settingsFile() + ": Permission denied\n");
    // The file keeps its content and its read-only mode.
    EXPECT_EQ(slurp(settingsFile()), before);
    struct stat info {};
    ASSERT_EQ(stat(settingsFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
}

TEST_F(Launcher, NamesThatAreNotUtf8AreListedRiddenAndScoredByTheirBytes) {
    // Two Latin-1 names that show alike, and a Latin-1 folder with a song in it.
    const std::string cafe = (music() / "caf\xE9.ogg").string(), cafe2 = (music() / "caf\xE8.ogg").string();
    const std::string album = (music() / "Alb\xE9ne").string(), song = album + "/x\xFF.mp3";
    spit(cafe, "");
    spit(cafe2, "");
    fs::create_directories(album);
    spit(song, "");
    std::vector<std::string> opened;
    audioScript().openFileStream = [&](const std::string& path, uint32_t) {
        opened.push_back(path);
        return 0u;
    };

    auto form = open();
    // Both names show with a replacement character, so the list holds two that look the same.
    EXPECT_EQ(listed(*form).count(QString::fromUtf8("caf\uFFFD.ogg")), 2);
    int32_t score = 300;
    for (const std::string& file : {cafe, cafe2}) {
        // Each is chosen by its bytes; neither was ridden before.
        ASSERT_TRUE(form->selectFile(file));
        EXPECT_EQ(form->LabelScore->text(), "Best Score: Never Played");
        ridesScore(score += 50);
        opened.clear();
        form->ButtonStartClick();
        EXPECT_THAT(opened, AllOf(Not(IsEmpty()), Each(file)));  // the ride got the exact bytes
    }
    // In the settings file the bytes that are not UTF-8 are written as percent escapes, so the two
    // keys differ.
    EXPECT_THAT(slurp(settingsFile()), HasSubstr("\n" + music().string() + "/caf%E9.ogg=350\n" + music().string() +
                                                 "/caf%E8.ogg=400\n"));
    ASSERT_TRUE(form->selectFile(cafe));
    EXPECT_EQ(form->LabelScore->text(), "Best Score: 350");

    // The folder shows in the tree; choosing it opens it by its bytes.
    const QModelIndex here = form->DirectoryListBox->currentIndex();
    form->DirectoryListBox->expand(here);
    QModelIndex row;
    // The folder row is found by the name the tree shows for it.
    for (int i = 0; i < form->DirectoryListBox->model()->rowCount(here); ++i)
        if (here.model()->index(i, 0, here).data().toString() == QString::fromUtf8("Alb\uFFFDne"))
            row = here.model()->index(i, 0, here);
    ASSERT_TRUE(row.isValid());
    form->DirectoryListBox->setCurrentIndex(row);
    // Choosing the row opens the folder by its exact bytes.
    EXPECT_EQ(form->folder(), album);
    EXPECT_EQ(listed(*form), QStringList({QString::fromUtf8("x\uFFFD.mp3")}));
    form->FileListBox->setCurrentRow(0);
    EXPECT_EQ(form->selectedFile(), song);
    ridesScore(500);
    opened.clear();
    form->ButtonStartClick();
    EXPECT_THAT(opened, AllOf(Not(IsEmpty()), Each(song)));
    // The path of a song in that folder is escaped byte by byte too.
    EXPECT_THAT(slurp(settingsFile()), HasSubstr("\n" + music().string() + "/Alb%E9ne/x%FF.mp3=500\n"));
    form->close();

    // The choices keep the exact bytes, and the next start finds the song again.
    EXPECT_EQ(platformProfileReadString(settingsFile(), "System", "last_dir", ""), album);
    EXPECT_EQ(platformProfileReadString(settingsFile(), "System", "last_file", ""), song);
    auto again = open();
    EXPECT_EQ(again->folder(), album);
    EXPECT_EQ(again->selectedFile(), song);
    EXPECT_EQ(again->LabelScore->text(), "Best Score: 500");
    // The next start shows the same row chosen in the tree.
    EXPECT_EQ(again->DirectoryListBox->currentIndex().data().toString(), QString::fromUtf8("Alb\uFFFDne"));
}

TEST_F(Launcher, TheCurrentFolderShowsHoweverDeepItIs) {
    fs::path deep = music();
    // Sixteen nested folders, level1 to level16.
    for (int level = 1; level <= 16; ++level) deep /= "level" + std::to_string(level);
    fs::create_directories(deep);
    // The tree scrolls once it has its rows and size, from its event loop: waited for, however
    // long a busy machine takes.
    auto shown = [](TMainForm& form, const char* name) {
        // Waits up to 10 s for the current row to be the named folder with the whole width of its
        // name inside the viewport.
        return QTest::qWaitFor([&] {
            const QModelIndex index = form.DirectoryListBox->currentIndex();
            if (index.data().toString() != name) return false;
            const QRect row = form.DirectoryListBox->visualRect(index);
            const int nameWidth = form.DirectoryListBox->fontMetrics().horizontalAdvance(name);
            return form.DirectoryListBox->viewport()->rect().contains(
                QRect(row.left(), row.top(), nameWidth, row.height()));
        }, 10000);
    };
    {
        auto form = open();
        form->setFolder(deep.string());
        EXPECT_TRUE(shown(*form, "level16"));
        // Back up to a shallow folder: the tree shows its left edge again.
        form->setFolder((music() / "level1").string());
        EXPECT_TRUE(shown(*form, "level1"));
        // Back at a shallow folder the tree is scrolled fully left.
        EXPECT_EQ(form->DirectoryListBox->horizontalScrollBar()->value(), 0);
        form->setFolder(deep.string());
        form->close();
    }
    auto again = open();
    // The next start opens the deep folder stored on close and scrolls to it.
    EXPECT_TRUE(shown(*again, "level16"));
}

TEST_F(Launcher, TheFolderTreeHoldsStillUnderTheClicksOfADoubleClick) {
    // A shelf of folders far longer than the tree, each with a song and a folder inside.
    const fs::path shelf = music() / "shelf";
    // 80 folders, each with one song and one folder inside, to make the tree scroll.
    for (int number = 1; number <= 80; ++number) {
        const fs::path folder = shelf / ("folder " + std::to_string(number));
        fs::create_directories(folder / "inside");
        spit(folder / "song.ogg", "");
    }
    auto form = open();
    QTreeView* tree = form->DirectoryListBox;
    // Rows are at least as wide as the view, so whether one shows is a matter of its height.
    auto wholeRowShows = [tree](const QModelIndex& row) {
        const QRect place = tree->visualRect(row);
        // Only rows whose top and bottom both lie inside the viewport count.
        return row.isValid() && place.top() >= 0 && place.bottom() < tree->viewport()->height();
    };
    // Chosen by name, the folder is scrolled to the middle of the tree, once its event loop runs.
    form->setFolder((shelf / "folder 40").string());
    // Waits until the chosen folder shows whole and its centre is within one row height of the
    // viewport's middle.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QRect current = tree->visualRect(tree->currentIndex());
        return wholeRowShows(tree->currentIndex()) &&
               std::abs(current.center().y() - tree->viewport()->height() / 2) <= current.height();
    }, 10000));
    ASSERT_GT(tree->verticalScrollBar()->maximum(), 0) << "the tree does not scroll";

    // The last whole row the tree shows, another folder than the current one.
    QModelIndex low;
    // Scans up from the bottom pixel row for the first row that shows whole.
    for (int y = tree->viewport()->height() - 1; y >= 0 && !low.isValid(); --y) {
        const QModelIndex row = tree->indexAt(QPoint(tree->viewport()->width() / 2, y));
        if (wholeRowShows(row)) low = row;
    }
    ASSERT_TRUE(low.isValid());
    ASSERT_NE(low, tree->currentIndex());
    const QString name = low.data().toString();
    ASSERT_TRUE(name.startsWith("folder ")) << name.toStdString();
    const std::string clicked = (shelf / name.toStdString()).string();
    // Where a row is in the view, as a test failure shows it.
    auto place = [tree](const QModelIndex& row) {
        const QRect rect = tree->visualRect(row);
        return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
    };
    const QRect before = tree->visualRect(low);
    const std::string where = place(low);
    // Where the pointer stays: on the row's name, clear of its arrow.
    const QPoint pointer(before.left() + 2 * tree->fontMetrics().averageCharWidth(), before.center().y());
    // A persistent index keeps pointing at the same folder if the tree's rows change.
    const QPersistentModelIndex row = low;

    // What the event loop does between the player's clicks (a scroll owed, a layout) is done.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, pointer);
    QApplication::processEvents();
    // The first click alone chooses the folder.
    EXPECT_EQ(form->folder(), clicked);
    EXPECT_EQ(place(row), where) << "the tree moved under the first click";

    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, pointer);
    QApplication::processEvents();
    EXPECT_EQ(form->folder(), clicked);
    EXPECT_TRUE(tree->currentIndex() == row);
    EXPECT_EQ(place(row), where) << "the tree moved under the double-click";
    EXPECT_EQ(listed(*form), QStringList({"song.ogg"}));
    // The double-click opened the folder in the tree too.
    EXPECT_TRUE(tree->isExpanded(row));
    // The opened folder's one folder is listed beneath it in the tree.
    EXPECT_EQ(tree->model()->rowCount(row), 1);
}

// Text as UTF-16 with a byte-order mark, the way a Windows editor saves it.
std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string data;
    // A byte-order mark, then each ASCII character widened to 16 bits.
    for (char16_t unit : u"\uFEFF" + std::u16string(ascii.begin(), ascii.end())) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        // Big-endian puts the high byte first; 'A' becomes 00 41, and 41 00 little-endian.
        data += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return data;
}

TEST_F(Launcher, AUtf16SettingsFileIsReadAndWrittenBackInItsOwnEncoding) {
    const std::string folderPath = music().string(), song = folderPath + "/a song.mp3";
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        messages.clear();
        // Lines end in CR LF, as such an editor writes them.
        spit(settingsFile(), utf16("[System]\r\nres=5\r\nfscr=0\r\nlast_dir=" + folderPath + "\r\n\r\n[Score]\r\n" +
                                       folderPath + "/b.ogg=700\r\n",
                                   bigEndian));
        auto form = open();
        EXPECT_EQ(form->ComboBoxRes->currentIndex(), 5);
        EXPECT_FALSE(form->CheckBoxFscr->isChecked());
        ASSERT_TRUE(form->setFileName(musicFile("b.ogg")));
        EXPECT_EQ(form->LabelScore->text(), "Best Score: 700");
        ASSERT_TRUE(form->setFileName(musicFile("a song.mp3")));
        ridesScore(350);
        form->ButtonStartClick();
        EXPECT_EQ(messages.size(), 1u);  // the score box, and no warning
        form->close();
        // Written back in the same byte order with CR LF, the stored keys first in their places,
        // the rest after them, and the new score added after the old one.
        EXPECT_EQ(slurp(settingsFile()),
                  utf16("[System]\r\nres=5\r\nfscr=0\r\nlast_dir=" + folderPath + "\r\nlast_drive=" +
                            form->drive().toStdString() + "\r\nlast_file=" + song +
                            "\r\nmusic_volume=100\r\neffects_volume=100\r\nstar_shapes=0\r\ncolour_blind_palette=0\r\n"
                            "calm_visuals=0\r\nghost=0\r\nkey_left=203\r\nkey_right=205\r\nkey_pause=1\r\nkey_resume=57\r\n"
                            "key_end=28\r\npad_left=13\r\npad_right=14\r\npad_pause=6\r\npad_resume=0\r\npad_end=1\r\n"
                            "\r\n[Score]\r\n" + folderPath +
                            "/b.ogg=700\r\n" + song + "=350\r\n",
                        bigEndian));
    }
}

}  // namespace
