// Ride levels in the launcher: each level keeps its own bests, ghosts and histories while the
// songs themselves are shared, Standard's stores stay exactly what they were, the level is
// chosen on the Ride page and stored, and the label, the file list and the Scores window show
// the level's scores.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <array>
#include <random>
#include <set>
#include <sstream>

#include "launcher/FileScoreDelegate.h"
#include "records/GhostFile.h"
#include "records/RideRecords.h"
#include "launcher/ScoresWindow.h"
#include "records/SongIdentity.h"
#include "platform/ProfileFile.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/records/MadeUpSongs.h"

namespace {

// A ride steering one way for `ticks` ticks that ends with `score`.
TRideRecording rideOf(uint32_t ticks, float step, int32_t score) {
    TRideRecording ride;
    float angle = 90.0f;
    for (uint32_t tick = 0; tick < ticks; ++tick, angle += step) ride.record(angle, tick + 1 == ticks ? score : 0);
    return ride;
}

// The text without the sections of the other levels ("... Relaxed", "... Intense") and without
// blank lines: what a launcher that knows only Standard reads of it.
std::string standardPart(const std::string& text) {
    std::istringstream lines(text);
    std::string kept;
    bool skipping = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        if (line.front() == '[') {
            skipping = line.find(" Relaxed]") != std::string::npos || line.find(" Intense]") != std::string::npos;
        }
        if (!skipping) kept += line + '\n';
    }
    return kept;
}

class LevelBooks : public ::testing::Test {
protected:
    std::string music(const std::string& name, unsigned seed) const {
        const fs::path file = folder.path / "music" / name;
        fs::create_directories(file.parent_path());
        spit(file, noise(120000, seed));
        return file.string();
    }
    std::string ghostOf(uint32_t song, TRideLevel level) const {
        return ghostFileIn(ghostFolderBeside(settings.writePath()), song, level);
    }
    // A ride stored and kept as the launcher does after it.
    TRideStored ride(TRideLevel level, const std::string& path, const TMusicIdentity& identity, int32_t score) {
        const CScoreBook book(settings, level);
        TRideStored stored;
        EXPECT_TRUE(book.storeRide(path, score, identity, nullptr, &stored));
        const TRideRecording recording = rideOf(200 + static_cast<uint32_t>(clock % 50), 6.0f, score);
        keepRide(book, settings, stored, score, recording, TRideStats{}, ++clock);
        return stored;
    }
    std::string section(const std::string& file, const std::string& name) const {
        std::string text;
        for (const TProfileEntry& entry : platformProfileReadSection(file, name)) text += entry.key + '=' + entry.value + '\n';
        return text;
    }

    RideFolder folder;
    CSettingsFile settings{folder.path.string() + "/"};
    CScoreBook standard{settings};
    CScoreBook relaxed{settings, TRideLevel::Relaxed};
    CScoreBook intense{settings, TRideLevel::Intense};
    int64_t clock = 1'800'000'000;
};

TEST_F(LevelBooks, ARelaxedRideKeepsItsBestGhostAndHistoryApart) {
    const std::string path = music("song.mp3", 1);
    const TMusicIdentity song = madeUpSong(1, 150.0);
    const TRideStored first = ride(TRideLevel::Relaxed, path, song, 500);
    ASSERT_EQ(first.songId, "1");
    EXPECT_TRUE(first.newSong);

    // Its own stores, and nothing of Standard's: no [Score], no Standard best in the record (the
    // song's identity is there, shared), no [Rides], no Standard ghost.
    const std::string key = CSettingsFile::scoreKey(path);
    EXPECT_EQ(section(settings.readPath(), "Score"), "");
    EXPECT_EQ(section(settings.readPath(), "Score Relaxed"), key + "=500\n");
    EXPECT_EQ(platformProfileReadString(standard.songsPath(), "Songs", "1", "").substr(0, 3), "-1,");
    EXPECT_EQ(section(standard.songsPath(), "Best Relaxed"), "1=500\n");
    EXPECT_EQ(section(standard.songsPath(), "Rides"), "");
    EXPECT_EQ(relaxed.rides("1").size(), 1u);
    EXPECT_TRUE(fs::exists(ghostOf(1, TRideLevel::Relaxed)));
    EXPECT_FALSE(fs::exists(ghostOf(1, TRideLevel::Standard)));
    EXPECT_EQ(fs::path(ghostOf(1, TRideLevel::Relaxed)).filename(), "song-1-relaxed.ghost");
    EXPECT_EQ(fs::path(ghostOf(1, TRideLevel::Intense)).filename(), "song-1-intense.ghost");

    // Each book sees its level's best only, by the path and through a renamed copy.
    const std::string copy = (folder.path / "copy.mp3").string();
    fs::copy_file(path, copy);
    for (const std::string& file : {path, copy}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(relaxed.bestScore(file), 500);
        EXPECT_EQ(standard.bestScore(file), kNeverRidden);
        EXPECT_EQ(intense.bestScore(file), kNeverRidden);
        EXPECT_EQ(standard.songIdOfFile(file), "1");  // the song is the same at every level
    }
    EXPECT_NE(ghostFinderOf(relaxed, settings)(path, song), nullptr);
    EXPECT_EQ(ghostFinderOf(standard, settings)(path, song), nullptr);
    EXPECT_EQ(ghostFinderOf(intense, settings)(path, song), nullptr);

    // The song's first Standard ride, below zero: its own score is its best, not the -1 that
    // stood for none, and there was no best before it.
    const TRideStored second = ride(TRideLevel::Standard, path, song, -100);
    EXPECT_EQ(second.songId, "1");
    EXPECT_FALSE(second.newSong);
    EXPECT_FALSE(second.hadBest);
    EXPECT_EQ(newBestLine(second, -100), "");
    EXPECT_EQ(platformProfileReadString(standard.songsPath(), "Songs", "1", "").substr(0, 5), "-100,");
    EXPECT_EQ(section(settings.readPath(), "Score"), key + "=-100\n");
    EXPECT_EQ(standard.bestScore(copy), -100);
    EXPECT_EQ(relaxed.bestScore(copy), 500);

    // A better Relaxed ride is a new best over the Relaxed one, not over Standard's.
    const TRideStored third = ride(TRideLevel::Relaxed, copy, song, 650);
    EXPECT_TRUE(third.hadBest);
    EXPECT_EQ(third.previousBest, 500);
    EXPECT_EQ(newBestLine(third, 650), "New best: +150 over your last best");
    EXPECT_EQ(section(standard.songsPath(), "Best Relaxed"), "1=650\n");
    EXPECT_EQ(relaxed.rides("1").size(), 2u);
    EXPECT_EQ(standard.rides("1").size(), 1u);
    EXPECT_EQ(ghostFinderOf(relaxed, settings)(path, song)->finalScore(), 650);
    EXPECT_EQ(ghostFinderOf(standard, settings)(path, song)->finalScore(), -100);
}

TEST_F(LevelBooks, StandardsStoresAreExactlyAsIfNoOtherLevelWereRidden) {
    const std::string path = music("song.mp3", 2), other = music("other.ogg", 3);
    const TMusicIdentity song = madeUpSong(2, 150.0), otherSong = madeUpSong(3, 150.0), unknown;
    struct Ride {
        TRideLevel level;
        const std::string& path;
        const TMusicIdentity& identity;
        int32_t score;
    };
    const Ride rides[] = {
        {TRideLevel::Intense, path, song, 2000},       {TRideLevel::Relaxed, other, otherSong, 100},
        {TRideLevel::Standard, path, song, -200},      {TRideLevel::Relaxed, path, song, 50},
        {TRideLevel::Standard, other, otherSong, 300}, {TRideLevel::Standard, path, song, 400},
        {TRideLevel::Intense, path, unknown, 3000},         {TRideLevel::Standard, path, song, 150},
    };
    // Every ride, then Standard's alone into fresh files at the same paths, the clock of each
    // ride the same both times.
    auto rideAll = [&](bool standardOnly) {
        clock = 1'800'000'000;
        for (const Ride& r : rides) {
            if (standardOnly && r.level != TRideLevel::Standard) {
                ++clock;
                continue;
            }
            ride(r.level, r.path, r.identity, r.score);
        }
        std::vector<std::string> files = {slurp(settings.readPath()), slurp(standard.songsPath())};
        for (uint32_t number : {1u, 2u})
            files.push_back(fs::exists(ghostOf(number, TRideLevel::Standard)) ? slurp(ghostOf(number, TRideLevel::Standard))
                                                                               : "(none)");
        return files;
    };
    const std::vector<std::string> mixed = rideAll(false);
    EXPECT_NE(mixed[0].find("[Score Intense]"), std::string::npos);
    EXPECT_NE(mixed[1].find("[Rides Relaxed]"), std::string::npos);
    fs::remove(settings.readPath());
    fs::remove(standard.songsPath());
    fs::remove_all(ghostFolderBeside(settings.writePath()));
    const std::vector<std::string> alone = rideAll(true);

    // Song numbers follow the order songs were first ridden: the same here.
    EXPECT_EQ(standardPart(mixed[0]), standardPart(alone[0]));
    EXPECT_EQ(standardPart(mixed[1]), standardPart(alone[1]));
    EXPECT_EQ(mixed[2], alone[2]);
    EXPECT_EQ(mixed[3], alone[3]);
}

TEST_F(LevelBooks, EveryReaderOfTheRecordsBestTakesMinusOneAsNone) {
    // Two songs whose files were these very bytes: song 1 ridden only at Relaxed, song 2 only
    // at Standard, below zero. A third file with the same bytes finds the song with a best at
    // the book's level.
    const std::string a = music("a.mp3", 4);
    const std::optional<CScoreBook::TCheapKey> key = CScoreBook::cheapKeyOf(a);
    ASSERT_TRUE(key);
    char cheap[64];
    std::snprintf(cheap, sizeof cheap, "%llu,%016llx,", static_cast<unsigned long long>(key->size),
                  static_cast<unsigned long long>(key->hash));
    spit(standard.songsPath(), "[Songs]\n1=-1,150.000," + songTextOf(madeUpPrint(4)) + ",/gone/a.mp3\n2=-300,150.000," +
                                   songTextOf(madeUpPrint(5)) + ",/gone/b.mp3\n[Files]\n/gone/a.mp3=" + cheap +
                                   "1\n/gone/b.mp3=" + cheap + "2\n[Best Relaxed]\n1=900\n");
    struct Case {
        const CScoreBook& book;
        int32_t best;
        const char* song;
    };
    const Case cases[] = {{standard, -300, "2"}, {relaxed, 900, "1"}, {intense, kNeverRidden, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(rideLevelName(c.book.level()));
        EXPECT_EQ(c.book.bestScore(a), c.best);
        EXPECT_EQ(c.book.bestScores({a, (folder.path / "none.mp3").string()}), (std::vector<int32_t>{c.best, kNeverRidden}));
        EXPECT_EQ(c.book.songIdOfFile(a), c.song);
    }

    // Song 1's first Standard ride, below zero: the path and the record take its score.
    TRideStored stored;
    int32_t best = 0;
    ASSERT_TRUE(standard.storeRide(a, -250, madeUpSong(4, 150.0), &best, &stored));
    EXPECT_EQ(stored.songId, "1");
    EXPECT_EQ(best, -250);
    EXPECT_FALSE(stored.hadBest);
    EXPECT_EQ(platformProfileReadString(standard.songsPath(), "Songs", "1", "").substr(0, 5), "-250,");
    EXPECT_EQ(settings.scoreLookup(a), -250);
    EXPECT_EQ(standard.songIdOfFile(a), "1");  // its own path's record first, as always
}

TEST_F(LevelBooks, AnOldSongsFileWithoutLevelsReadsAndGrowsOnlyAtItsEnd) {
    const std::string path = music("song.flac", 6);
    const TMusicIdentity song = madeUpSong(6, 150.0);
    ride(TRideLevel::Standard, path, song, 300);
    const std::string oldSongs = slurp(standard.songsPath()), oldSettings = slurp(settings.readPath());
    ASSERT_EQ(oldSongs.find("Relaxed"), std::string::npos);

    testing::internal::CaptureStderr();
    for (const CScoreBook* book : {&relaxed, &intense}) {
        EXPECT_EQ(book->bestScore(path), kNeverRidden);
        EXPECT_EQ(book->songIdOfFile(path), "1");
        EXPECT_TRUE(book->rides("1").empty());
        EXPECT_EQ(ghostFinderOf(*book, settings)(path, song), nullptr);
    }
    EXPECT_TRUE(ourLines(testing::internal::GetCapturedStderr()).empty());
    EXPECT_EQ(slurp(standard.songsPath()), oldSongs);  // reading writes nothing

    const TRideStored stored = ride(TRideLevel::Intense, path, song, 800);
    EXPECT_FALSE(stored.hadBest) << "Standard's best is no Intense best";
    const std::string songs = slurp(standard.songsPath()), scores = slurp(settings.readPath());
    EXPECT_EQ(songs.substr(0, oldSongs.size()), oldSongs);
    EXPECT_EQ(scores.substr(0, oldSettings.size()), oldSettings);
    EXPECT_EQ(intense.bestScore(path), 800);
    EXPECT_EQ(standard.bestScore(path), 300);
}

TEST_F(LevelBooks, ABrokenLevelBestIsSkippedOnceAndLeftAsItIs) {
    const std::string path = music("song.ogg", 7);
    const TMusicIdentity song = madeUpSong(7, 150.0);
    ride(TRideLevel::Standard, path, song, 300);
    // A best of a song no record has is said once as well, and stays.
    ASSERT_TRUE(platformProfileWriteString(standard.songsPath(), "Best Relaxed", "77", "400"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(relaxed.bestScore(path), kNeverRidden);
    const std::vector<std::string> unknown = ourLines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_NE(unknown[0].find("its song is not recorded"), std::string::npos) << unknown[0];

    const char* broken[] = {"abc", "", "2147483648", "-2147483649", "5 0", "+5"};
    for (const char* value : broken) {
        SCOPED_TRACE(std::string("\"") + value + "\"");
        ASSERT_TRUE(platformProfileWriteString(standard.songsPath(), "Best Relaxed", "1", value));
        const std::string before = slurp(standard.songsPath());
        testing::internal::CaptureStderr();
        EXPECT_EQ(relaxed.bestScore(path), kNeverRidden);
        EXPECT_EQ(relaxed.bestScore(path), kNeverRidden);
        ride(TRideLevel::Relaxed, path, song, 900);
        const std::vector<std::string> said = ourLines(testing::internal::GetCapturedStderr());
        ASSERT_EQ(said.size(), 1u) << "once per run, whatever reads it";
        EXPECT_NE(said[0].find("[Best Relaxed]"), std::string::npos) << said[0];
        EXPECT_EQ(platformProfileReadString(standard.songsPath(), "Best Relaxed", "1", "(none)"), value);
        EXPECT_EQ(platformProfileReadString(standard.songsPath(), "Best Relaxed", "77", "(none)"), "400");
        // The ride's other stores went in as usual.
        EXPECT_EQ(settings.scoreLookup(path, TRideLevel::Relaxed), 900);
        EXPECT_EQ(slurp(standard.songsPath()).substr(0, before.find("[Best Relaxed]")),
                  before.substr(0, before.find("[Best Relaxed]")));
        ASSERT_TRUE(platformProfileWriteString(settings.writePath(), "Score Relaxed", CSettingsFile::scoreKey(path), "-1"));
    }
}

TEST_F(LevelBooks, EachLevelRacesItsOwnGhostAndANewSongClearsGhostsLeftFromALostFile) {
    // Songs.ini was lost, Ghosts/ was not: song 1 was another song, at two levels.
    const TRideRecording stranger = rideOf(900, 6.0f, 50000);
    for (TRideLevel level : {TRideLevel::Relaxed, TRideLevel::Intense})
        ASSERT_TRUE(writeGhostFile(ghostOf(1, level), 1, stranger));
    const std::string path = music("new.mp3", 8);
    const TMusicIdentity song = madeUpSong(8, 150.0);
    ASSERT_TRUE(ride(TRideLevel::Standard, path, song, 700).newSong);
    EXPECT_FALSE(fs::exists(ghostOf(1, TRideLevel::Relaxed)));
    EXPECT_FALSE(fs::exists(ghostOf(1, TRideLevel::Intense)));
    EXPECT_EQ(ghostFinderOf(relaxed, settings)(path, song), nullptr);

    // Then each level's ghost is its best ride, whatever the others' scores.
    ride(TRideLevel::Relaxed, path, song, 200);
    ride(TRideLevel::Intense, path, song, 1200);
    ride(TRideLevel::Relaxed, path, song, 100);
    ride(TRideLevel::Standard, path, song, 650);
    const std::string standardGhost = slurp(ghostOf(1, TRideLevel::Standard));
    ride(TRideLevel::Relaxed, path, song, 250);
    const struct {
        const CScoreBook& book;
        int32_t ghost;
    } expected[] = {{standard, 700}, {relaxed, 250}, {intense, 1200}};
    for (const auto& e : expected) {
        SCOPED_TRACE(rideLevelName(e.book.level()));
        const auto ghost = ghostFinderOf(e.book, settings)(path, song);
        ASSERT_NE(ghost, nullptr);
        EXPECT_EQ(ghost->finalScore(), e.ghost);
    }
    EXPECT_EQ(slurp(ghostOf(1, TRideLevel::Standard)), standardGhost);
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(ghostFolderBeside(settings.writePath())))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"song-1.ghost", "song-1-relaxed.ghost", "song-1-intense.ghost"}));
}

// The launcher window: the choice, what it stores, what it shows.
using RideLevels = LauncherFixture;

QStringList rowsShown(const TMainForm& form) {
    QStringList rows;
    for (int row = 0; row < form.FileListBox->count(); ++row) {
        const QListWidgetItem* item = form.FileListBox->item(row);
        const QVariant best = item->data(kBestScoreRole);
        if (best.isValid()) rows << item->text() + " | " + QString::number(best.toInt());
    }
    return rows;
}

TEST_F(RideLevels, TheLabelTheListAndTheRideFollowTheLevelChosen) {
    const std::string a = (music() / "a song.mp3").string(), b = (music() / "b.ogg").string();
    spit(settingsFile(), "[System]\nghost=1\n[Score]\n" + a + "=350\n[Score Relaxed]\n" + a + "=900\n" + b + "=120\n");
    auto form = open();
    ASSERT_TRUE(form->selectFile(a));
    EXPECT_EQ(form->ComboBoxLevel->currentText(), "Standard");
    struct Case {
        TRideLevel level;
        const char* label;
        QStringList rows;
    };
    // Away from Standard the label names the level (the list's tip too); at Standard both are
    // as they always were, the label at its place and in its font.
    const QRect standardPlace = form->LabelScore->geometry();
    const QFont standardFont = form->LabelScore->font();
    const Case cases[] = {
        {TRideLevel::Relaxed, "Best Score (Relaxed): 900", {"a song.mp3 | 900", "b.ogg | 120"}},
        {TRideLevel::Intense, "Best Score (Intense): Never Played", {}},
        {TRideLevel::Standard, "Best Score: 350", {"a song.mp3 | 350"}},
        {TRideLevel::Relaxed, "Best Score (Relaxed): 900", {"a song.mp3 | 900", "b.ogg | 120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rideLevelName(c.level));
        form->ComboBoxLevel->setCurrentIndex(form->ComboBoxLevel->findText(rideLevelName(c.level)));
        EXPECT_EQ(form->chosenLevel(), c.level);
        EXPECT_EQ(form->LabelScore->text(), c.label);
        EXPECT_EQ(rowsShown(*form), c.rows);
        const bool standard = c.level == TRideLevel::Standard;
        EXPECT_EQ(form->FileListBox->toolTip(),
                  standard ? QString() : QString("Best scores at ") + rideLevelName(c.level));
        // The whole text inside the label, the label inside the window, over nothing else.
        const QLabel* label = form->LabelScore;
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
        EXPECT_TRUE(form->rect().contains(QRect(label->mapTo(form.get(), QPoint(0, 0)), label->size())));
        EXPECT_FALSE(label->geometry().intersects(form->ButtonScores->geometry()));
        if (standard) {
            EXPECT_EQ(label->geometry(), standardPlace);
            EXPECT_EQ(label->font(), standardFont);
        }
    }

    // A Relaxed ride: the ride is Relaxed, the box's new best is over Relaxed's 900, and the
    // label, the row and the stores are Relaxed's; [Score] keeps Standard's 350.
    std::optional<TRideLevel> rideLevel;
    ridesScore(1000);
    auto score = engineRecord().beforeTick;
    engineRecord().beforeTick = [score, &rideLevel](uint32_t tick) {
        rideLevel = static_cast<CGame*>(engineRecord().game)->options.level;
        score(tick);
    };
    form->ButtonStartClick();
    EXPECT_EQ(rideLevel, TRideLevel::Relaxed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Your score is:1000\nNew best: +100 over your last best");
    EXPECT_EQ(form->LabelScore->text(), "Best Score (Relaxed): 1000");
    EXPECT_EQ(rowsShown(*form), (QStringList{"a song.mp3 | 1000", "b.ogg | 120"}));
    EXPECT_EQ(platformProfileReadString(settingsFile(), "Score", a, "(none)"), "350");
    EXPECT_EQ(platformProfileReadString(settingsFile(), "Score Relaxed", a, "(none)"), "1000");

    form->ComboBoxLevel->setCurrentIndex(form->ComboBoxLevel->findText("Standard"));
    EXPECT_EQ(form->LabelScore->text(), "Best Score: 350");
    EXPECT_EQ(rowsShown(*form), (QStringList{"a song.mp3 | 350"}));
}

TEST_F(RideLevels, TheStoredLevelRoundTripsAndABrokenOneIsStandard) {
    struct Case {
        const char* stored;  // nullptr: no key at all
        TRideLevel read;
        const char* written;  // after closing with the level unchanged; nullptr: still no key
    };
    const Case cases[] = {
        {nullptr, TRideLevel::Standard, nullptr}, {"Relaxed", TRideLevel::Relaxed, "Relaxed"},
        {"Intense", TRideLevel::Intense, "Intense"}, {"Standard", TRideLevel::Standard, "Standard"},
        {"\"Intense\"", TRideLevel::Intense, "Intense"}, {"", TRideLevel::Standard, "Standard"},
        {"relaxed", TRideLevel::Standard, "Standard"}, {"INTENSE", TRideLevel::Standard, "Standard"},
        {"3", TRideLevel::Standard, "Standard"},        {"1", TRideLevel::Standard, "Standard"},
        {"Relaxed x", TRideLevel::Standard, "Standard"}, {"garbage", TRideLevel::Standard, "Standard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? std::string("\"") + c.stored + "\"" : "no key");
        spit(settingsFile(), std::string("[System]\nres=3\n") + (c.stored ? std::string("level=") + c.stored + "\n" : ""));
        auto form = open();
        EXPECT_EQ(form->chosenLevel(), c.read);
        EXPECT_EQ(form->ComboBoxLevel->currentText(), rideLevelName(c.read));
        EXPECT_EQ(form->chosenRideOptions().level, c.read);
        form->close();
        EXPECT_EQ(platformProfileReadString(settingsFile(), "System", "level", "(none)"), c.written ? c.written : "(none)");
        EXPECT_TRUE(messages.empty());
    }

    // Chosen, it is stored, and read back at the next start; Standard chosen again is stored too.
    for (const char* chosen : {"Intense", "Relaxed", "Standard"}) {
        SCOPED_TRACE(chosen);
        {
            auto form = open();
            form->ComboBoxLevel->setCurrentIndex(form->ComboBoxLevel->findText(chosen));
            form->close();
        }
        EXPECT_EQ(platformProfileReadString(settingsFile(), "System", "level", "(none)"), chosen);
        auto form = open();
        EXPECT_EQ(form->ComboBoxLevel->currentText(), chosen);
    }
}

TEST_F(RideLevels, TheChoiceFitsTheRidePageSaysWhatEachLevelDoesAndIsReachedByKeyboard) {
    auto form = open();
    form->PageControl->setCurrentWidget(form->TabSheetRide);
    QApplication::processEvents();
    EXPECT_TRUE(form->TabSheetRide->isAncestorOf(form->ComboBoxLevel));
    EXPECT_EQ(form->LabelLevel->buddy(), form->ComboBoxLevel);
    QStringList names;
    for (int item = 0; item < form->ComboBoxLevel->count(); ++item) names << form->ComboBoxLevel->itemText(item);
    EXPECT_EQ(names, (QStringList{"Relaxed", "Standard", "Intense"}));

    // Inside the window, its text whole, over none of the page's other controls.
    const QRect window = form->rect().adjusted(0, 0, -2, -2);
    const std::vector<QWidget*> added = {form->LabelLevel, form->ComboBoxLevel, form->LabelLevelHelp};
    for (QWidget* widget : added) {
        SCOPED_TRACE(widget->objectName().toStdString());
        const QRect place(widget->mapTo(form.get(), QPoint(0, 0)), widget->size());
        EXPECT_TRUE(window.contains(place)) << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
        if (widget != form->LabelLevelHelp) {  // it wraps: its height for its width is checked below
            EXPECT_LE(widget->sizeHint().width(), widget->width());
            EXPECT_LE(widget->sizeHint().height(), widget->height());
        }
        for (QWidget* other : form->TabSheetRide->findChildren<QWidget*>()) {
            if (other == widget || !other->isVisible() || other->isAncestorOf(widget) || widget->isAncestorOf(other))
                continue;
            const QRect otherPlace(other->mapTo(form.get(), QPoint(0, 0)), other->size());
            EXPECT_FALSE(place.intersects(otherPlace)) << other->objectName().toStdString();
        }
    }
    EXPECT_EQ(form->ComboBoxLevel->font().pixelSize(), form->ComboBoxRes->font().pixelSize());

    // Tab goes from the ghost to the level; the arrow keys choose, and the help and tool tip follow.
    QWidget* next = form->CheckBoxGhost->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    EXPECT_EQ(next, form->ComboBoxLevel);
    struct Step {
        Qt::Key key;
        const char* level;
        const char* help;
    };
    const Step steps[] = {
        {Qt::Key_Up, "Relaxed", "About half the walls; a hit is forgiven longer."},
        {Qt::Key_Down, "Standard", "The ride as it has always been."},
        {Qt::Key_Down, "Intense", "About half again as many walls; a hit is forgiven sooner."},
    };
    EXPECT_EQ(form->LabelLevelHelp->text(), steps[1].help);
    form->ComboBoxLevel->setFocus();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.level);
        QTest::keyClick(form->ComboBoxLevel, step.key);
        EXPECT_EQ(form->ComboBoxLevel->currentText(), step.level);
        EXPECT_EQ(form->LabelLevelHelp->text(), step.help);
        EXPECT_EQ(form->ComboBoxLevel->toolTip(), QString(step.level) + ": " + step.help);
        EXPECT_EQ(form->ComboBoxLevel->itemData(form->ComboBoxLevel->currentIndex(), Qt::ToolTipRole).toString(), step.help);
        // The help is whole in its place, once the page has laid it out again.
        QApplication::processEvents();
        EXPECT_LE(form->LabelLevelHelp->heightForWidth(form->LabelLevelHelp->width()), form->LabelLevelHelp->height());
    }
}

TEST_F(RideLevels, TheScoresWindowShowsEachLevelsRidesUnderItsOwnTab) {
    const fs::path song = music() / "a song.mp3";
    spit(song, noise(50000, 9));
    auto form = open();
    {
        // Three Standard rides, two Relaxed, none Intense.
        const TMusicIdentity identity = madeUpSong(9, 150.0);
        int64_t time = 1765688400;
        for (const auto& [level, score] : std::vector<std::pair<TRideLevel, int32_t>>{
                 {TRideLevel::Standard, 300}, {TRideLevel::Relaxed, 1100}, {TRideLevel::Standard, 450},
                 {TRideLevel::Relaxed, 800}, {TRideLevel::Standard, -50}}) {
            const CScoreBook book(form->settingsFile(), level);
            TRideStored stored;
            ASSERT_TRUE(book.storeRide(song.string(), score, identity, nullptr, &stored));
            ASSERT_TRUE(book.appendRide(stored.songId, TRideEntry{time += 3600, score, TRideStats{}}));
        }
    }
    auto topScores = [](const TScoresWindow& window) {
        QStringList scores;
        for (int row = 0; row < window.TableTop->rowCount(); ++row) scores << window.TableTop->item(row, 1)->text();
        return scores;
    };
    ASSERT_TRUE(form->selectFile(song.string()));
    form->ComboBoxLevel->setCurrentIndex(form->ComboBoxLevel->findText("Relaxed"));
    form->ButtonScores->click();
    TScoresWindow* window = form->scoresWindow();
    ASSERT_NE(window, nullptr);
    // It opens at the level chosen.
    EXPECT_EQ(window->shownLevel(), TRideLevel::Relaxed);
    EXPECT_EQ(window->TabLevels->tabText(window->TabLevels->currentIndex()), "Relaxed");
    EXPECT_EQ(topScores(*window), (QStringList{QLocale().toString(1100), QLocale().toString(800)}));
    EXPECT_EQ(window->Chart->points().size(), 2u);

    // The tabs, chosen with the keyboard.
    window->TabLevels->setFocus();
    struct Step {
        Qt::Key key;
        TRideLevel level;
        QStringList scores;
        const char* empty;  // the line shown instead of the table, or nullptr
    };
    const Step steps[] = {
        {Qt::Key_Right, TRideLevel::Standard, {QLocale().toString(450), QLocale().toString(300), QLocale().toString(-50)}, nullptr},
        {Qt::Key_Right, TRideLevel::Intense, {}, "No rides at this level yet."},
        {Qt::Key_Left, TRideLevel::Standard, {QLocale().toString(450), QLocale().toString(300), QLocale().toString(-50)}, nullptr},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(rideLevelName(step.level));
        QTest::keyClick(window->TabLevels, step.key);
        EXPECT_EQ(window->shownLevel(), step.level);
        EXPECT_EQ(topScores(*window), step.scores);
        EXPECT_EQ(window->Chart->points().size(), static_cast<size_t>(step.scores.size()));
        EXPECT_EQ(window->LabelEmpty->isVisible(), step.empty != nullptr);
        EXPECT_EQ(window->TableTop->isVisible(), step.empty == nullptr);
        if (step.empty != nullptr) {
            EXPECT_EQ(window->LabelEmpty->text(), step.empty);
        }
    }
    window->ButtonClose->click();
}

// The Scores window keeps the song's name and the tab bar where they are whatever the level
// shows, rides or none, so the tab just clicked stays under the pointer; a level without rides
// says so where the table would be, and a song never ridden says so under its name, with no
// tabs to click through.
TEST(ScoresWindowPlace, TheTitleAndTheTabsStayPutAtEveryLevel) {
    auto ridesOf = [](int count, int32_t first) {
        std::vector<TRideEntry> rides;
        for (int i = 0; i < count; ++i) rides.push_back(TRideEntry{1765688400 + 3600 * i, first + 150 * i, TRideStats{}});
        return rides;
    };
    struct Case {
        const char* what;
        std::array<int, kRideLevelCount> rides;  // how many at Relaxed, Standard, Intense
        TRideLevel opened;
    };
    const Case cases[] = {
        {"Standard only, opened there", {0, 12, 0}, TRideLevel::Standard},
        {"Relaxed only, opened on an empty level", {2, 0, 0}, TRideLevel::Intense},
        {"every level, from one ride to ten and more", {1, 4, 15}, TRideLevel::Relaxed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLevelRides rides;
        for (TRideLevel level : kRideLevels)
            rides[static_cast<size_t>(level)] = ridesOf(c.rides[static_cast<size_t>(level)], 300);
        TScoresWindow window("Night Freight.mp3", rides, c.opened);
        // Its own size, then taller and wider, as a player may make it: extra room must not
        // push the name and the tabs down.
        window.show();  // polished first: the skin's fonts make its size
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (const QSize extra : {QSize(0, 0), QSize(40, 60)}) {
            window.hide();
            window.resize(window.sizeHint() + extra);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            QApplication::processEvents();
            ASSERT_EQ(window.size(), window.sizeHint() + extra);
            const QSize size = window.size();
            const QPoint title = window.LabelSong->mapTo(&window, QPoint(0, 0));
            const QPoint tabs = window.TabLevels->mapTo(&window, QPoint(0, 0));
            EXPECT_TRUE(window.TabLevels->isVisible());
            EXPECT_LT(title.y(), tabs.y());
            // Every tab in turn, twice round, clicked with the mouse.
            for (int round = 0; round < 2; ++round) {
                for (TRideLevel level : kRideLevels) {
                    SCOPED_TRACE(rideLevelName(level));
                    const int index = static_cast<int>(level == TRideLevel::Relaxed ? 0 : level == TRideLevel::Standard ? 1 : 2);
                    const QPoint clicked = window.TabLevels->tabRect(index).center();
                    QTest::mouseClick(window.TabLevels, Qt::LeftButton, {}, clicked);
                    QApplication::processEvents();
                    ASSERT_EQ(window.shownLevel(), level);
                    EXPECT_EQ(window.LabelSong->mapTo(&window, QPoint(0, 0)), title);
                    EXPECT_EQ(window.TabLevels->mapTo(&window, QPoint(0, 0)), tabs);
                    EXPECT_EQ(window.TabLevels->tabAt(clicked), index) << "the tab clicked is still under the pointer";
                    EXPECT_EQ(window.size(), size);
                    const bool none = rides[static_cast<size_t>(level)].empty();
                    EXPECT_EQ(window.LabelEmpty->isVisible(), none);
                    EXPECT_EQ(window.TableTop->isVisible(), !none);
                    if (none) {
                        EXPECT_EQ(window.LabelEmpty->text(), "No rides at this level yet.");
                        // In the table's place: right under the tabs, where "Best rides" stands.
                        const int top = window.LabelEmpty->mapTo(&window, QPoint(0, 0)).y();
                        EXPECT_GE(top, tabs.y() + window.TabLevels->height());
                        EXPECT_LE(top, tabs.y() + window.TabLevels->height() + window.LabelEmpty->height());
                    } else {
                        EXPECT_EQ(window.TableTop->rowCount(),
                                  static_cast<int>(std::min(rides[static_cast<size_t>(level)].size(), kTopRidesShown)));
                    }
                }
            }
        }
        window.close();
    }

    // A song never ridden: its name where the others have it, the line right under it, no tabs.
    TScoresWindow ridden("Night Freight.mp3", ridesOf(3, 100));
    ridden.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ridden));
    TScoresWindow never("Night Freight.mp3", TLevelRides{}, TRideLevel::Standard);
    never.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&never));
    never.hide();
    never.resize(never.sizeHint() + QSize(40, 60));
    never.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&never));
    EXPECT_EQ(never.LabelSong->mapTo(&never, QPoint(0, 0)), ridden.LabelSong->mapTo(&ridden, QPoint(0, 0)));
    EXPECT_FALSE(never.TabLevels->isVisible());
    EXPECT_TRUE(never.LabelEmpty->isVisible());
    EXPECT_EQ(never.LabelEmpty->text(), "No rides of this song yet.");
    EXPECT_FALSE(never.TableTop->isVisible());
    const int under = never.LabelSong->mapTo(&never, QPoint(0, never.LabelSong->height())).y();
    EXPECT_LE(never.LabelEmpty->mapTo(&never, QPoint(0, 0)).y() - under, never.LabelSong->height())
        << "the line sits under the name, not spread down the window";
}

}  // namespace
