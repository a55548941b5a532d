// The launcher as the player meets it: first start, choosing a file, riding, the score box and
// label, the stored scores and choices, and what happens when a ride can't start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeView>

#include "launcher/Volumes.h"
#include "platform/ProfileFile.h"
#include "tests/launcher/LauncherFixture.h"

using ::testing::HasSubstr;

namespace {

QStringList listed(const TMainForm& form) {
    QStringList names;
    for (int row = 0; row < form.FileListBox->count(); ++row) names << form.FileListBox->item(row)->text();
    return names;
}

std::string readScore(const std::string& file, const QString& path) {
    return platformProfileReadString(file, "Score", path.toStdString(), "(none)", ProfileKeyCase::Match);
}

// The next widget that Tab moves to (parts of a control, such as its scroll bars, are no stops).
QWidget* nextTabStop(QWidget* widget) {
    for (QWidget* next = widget->nextInFocusChain(); next != widget; next = next->nextInFocusChain())
        if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled()) return next;
    return nullptr;
}

using Launcher = LauncherFixture;

TEST_F(Launcher, FirstStartWithoutASettingsFileOpensTheMusicFolder) {
    auto form = open();
    EXPECT_EQ(form->ComboBoxRes->currentIndex(), 2);
    EXPECT_EQ(form->ComboBoxRes->currentText(), "1024 x 768");
    EXPECT_TRUE(form->CheckBoxFscr->isChecked());
    EXPECT_EQ(form->directory(), QString::fromStdString(music().string()));
    EXPECT_EQ(form->drive(), volumeRootOf(form->directory()));
    EXPECT_EQ(form->DriveComboBox->currentData().toString(), form->drive());
    // Every format the audio library plays, whatever the letter case; nothing else.
    EXPECT_EQ(listed(*form), QStringList({"a song.mp3", "b.ogg", "c.flac", "d.xm", "E.MP3", "f.M4A", "g.wv"}));
    EXPECT_TRUE(form->selectedPath().isEmpty());
    EXPECT_EQ(form->LabelScore->text(), "Best Score: Never Played");
    EXPECT_FALSE(fs::exists(settingsFile()));  // reading creates nothing
}

TEST_F(Launcher, StartWithNoFileSelectedAsksForOneAndStaysOpen) {
    auto form = open();
    ridesScore(350);
    form->ButtonStartClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(messages[0].caption, "Ooooops...");
    EXPECT_EQ(messages[0].text, "Please select music file before start playing the game.");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(engineRecord().count("run"), 0u);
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
        EXPECT_EQ(readScore(settingsFile(), song), ride.stored);
        EXPECT_TRUE(form->isVisible());
    }
    // The ride got the chosen mode, and ran in the program's folder, where it found the engine.
    EXPECT_THAT(engineRecord().starting("initialise")[0], HasSubstr(" 1024x768 fullscreen=1 "));
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(folder.path));

    // A first ride below zero is still a result, minus sign and all.
    const QString other = musicFile("b.ogg");
    ASSERT_TRUE(form->setFileName(other));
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
    for (const Case& c : {Case{false, "the game engine could not be loaded"}, Case{true, "the music could not be played"}}) {
        SCOPED_TRACE(c.says);
        messages.clear();
        folder.removeEngine();
        if (c.engineInstalled) folder.installEngine(RECORDING_ENGINE);  // runs, but nothing opens the music
        auto form = open();
        ASSERT_TRUE(form->setFileName(musicFile("a song.mp3")));
        form->ButtonStartClick();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
        EXPECT_THAT(messages[0].text.toStdString(), HasSubstr(c.says));
        EXPECT_THAT(messages[0].text.toStdString(), HasSubstr("No score was stored."));
        EXPECT_THAT(messages[0].text.toStdString(),
                    HasSubstr(c.engineInstalled ? "log in " + folder.path.string() : "engine/libVoxlane.so"));
        EXPECT_EQ(form->LabelScore->text(), "Best Score: Never Played");
        EXPECT_FALSE(fs::exists(settingsFile()));
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(Launcher, AScoreThatCannotBeSavedIsReported) {
    fs::create_directories(settingsFile());  // a folder where the file should be: unreadable, unwritable
    auto form = open();
    ASSERT_TRUE(form->setFileName(musicFile("a song.mp3")));
    ridesScore(350);
    form->ButtonStartClick();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Your score is:350");
    EXPECT_EQ(messages[1].icon, QMessageBox::Warning);
    EXPECT_THAT(messages[1].text.toStdString(), HasSubstr("could not be saved in " + settingsFile()));
    EXPECT_EQ(form->LabelScore->text(), "Best Score: 350");
}

TEST_F(Launcher, ClosingStoresTheChoicesAndTheNextStartAppliesThem) {
    const QString song = musicFile("b.ogg");
    {
        auto form = open();
        form->ComboBoxRes->setCurrentIndex(5);
        form->CheckBoxFscr->setChecked(false);
        ASSERT_TRUE(form->setFileName(song));
        form->close();
    }
    const std::string file = settingsFile();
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
    const Case cases[] = {
        {"res=9\nfscr=2", -1, false},   {"res=-1\nfscr=yes", -1, false}, {"res=abc\nfscr=1", 0, true},
        {"res=+3\nfscr=01", 3, true},   {"res=7x\nfscr=", 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        spit(settingsFile(), std::string("[System]\n") + c.system + "\n");
        auto form = open();
        EXPECT_EQ(form->ComboBoxRes->currentIndex(), c.resIndex);
        EXPECT_EQ(form->CheckBoxFscr->isChecked(), c.fullscreen);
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
        EXPECT_EQ(form->directory(), QString::fromStdString(music().string()));
        EXPECT_TRUE(form->selectedPath().isEmpty());
        EXPECT_TRUE(messages.empty());
    }
    spit(settingsFile(), "[System]\nlast_drive=/no/such/volume\nlast_dir=/no/such/folder\nlast_file=" +
                             musicFile("E.MP3").toStdString() + "\n");
    auto form = open();
    EXPECT_EQ(form->selectedPath(), musicFile("E.MP3"));
    EXPECT_TRUE(messages.empty());

    fs::remove_all(music());
    spit(settingsFile(), "[System]\nlast_drive=C\n");
    auto bare = open();
    EXPECT_EQ(bare->drive(), "/");
}

TEST_F(Launcher, OddFileNamesAndLongFoldersRoundTrip) {
    const char* odd[] = {"a=b.mp3", "100%.mp3", "100%3D.mp3", "line\nbreak.mp3", "Case.mp3", "case.mp3"};
    for (const char* name : odd) spit(music() / name, "");
    {
        auto form = open();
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
        EXPECT_EQ(form->LabelScore->text(), QString("Best Score: %1").arg(score += 50));
    }
    // Ordinary paths are stored as they are.
    ASSERT_TRUE(form->setFileName(musicFile("a song.mp3")));
    ridesScore(350);
    form->ButtonStartClick();
    EXPECT_THAT(slurp(settingsFile()), HasSubstr("\n" + musicFile("a song.mp3").toStdString() + "=350\n"));

    // A folder path far longer than 511 characters comes back whole.
    fs::path deep = music();
    for (int level = 0; level < 6; ++level) deep /= std::string(100, static_cast<char>('k' + level));
    fs::create_directories(deep);
    form->setDirectory(QString::fromStdString(deep.string()));
    form->close();
    auto again = open();
    EXPECT_GT(deep.string().size(), 600u);
    EXPECT_EQ(again->directory(), QString::fromStdString(deep.string()));
}

TEST_F(Launcher, TheVolumesAreRememberedAndTheRideGetsThem) {
    {
        auto form = open();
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
        EXPECT_LT(std::find(calls.begin(), calls.end(), "mixer setVolume 0"), std::find(calls.begin(), calls.end(), "run"));
        form->close();
    }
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
        EXPECT_EQ(link->address.scheme(), "https");
        EXPECT_FALSE(link->address.host().contains("example"));
    }
    EXPECT_EQ(form->LabelVersion->text(), "version 1(prototype) date 05.07.2010");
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

}  // namespace
