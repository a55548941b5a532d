// A song's history of rides: the newest fifty kept in order, what a ride's store tells about the
// song, broken rides skipped and kept, appends from two launchers at once, old files without a
// history; and the Scores window that shows it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QComboBox>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <numeric>
#include <random>
#include <sstream>

#include "records/RideHistory.h"
#include "records/ScoreBook.h"
#include "launcher/ScoresWindow.h"
#include "records/SongIdentity.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/records/MadeUpSongs.h"

namespace {

TRideEntry ride(int64_t time, int32_t score, TRideFinish finish = TRideFinish::SongOver) {
    TRideEntry entry;
    entry.time = time;
    entry.score = score;
    entry.stats = {static_cast<uint32_t>(time % 97), static_cast<uint32_t>(time % 7), static_cast<uint32_t>(time % 13),
                   finish};
    return entry;
}

class RideHistory : public ::testing::Test {
protected:
    RideFolder folder;
    CSettingsFile settings{folder.path.string() + "/"};
    CScoreBook book{settings};
};

TEST_F(RideHistory, SixtyRidesKeepTheNewestFiftyInTheirOrder) {
    const int64_t start = 1765688400;
    std::vector<TRideEntry> all;
    for (int i = 0; i < 60; ++i) {
        // Scores that go up and down, and every way of ending, so order is not sorted by anything.
        all.push_back(ride(start + 300 * i, (i * 37) % 23 * 100 - 500, static_cast<TRideFinish>(i % 3)));
        ASSERT_TRUE(book.appendRide("7", all.back()));
    }
    const std::vector<TRideEntry> kept = book.rides("7");
    EXPECT_EQ(kept, std::vector<TRideEntry>(all.begin() + 10, all.end()));
    // One line for the song, however many rides; another song's history is its own.
    const std::string text = slurp(book.songsPath());
    EXPECT_EQ(text.find("\n7="), text.rfind("\n7=")) << text;
    EXPECT_TRUE(book.rides("8").empty());
    EXPECT_TRUE(book.rides("").empty());
    EXPECT_FALSE(book.appendRide("", all.front()));
}

TEST_F(RideHistory, ARideReadsBackAsItWasWrittenAtEveryEndOfItsRanges) {
    TRideEntry lowest;
    lowest.score = INT32_MIN;
    TRideEntry highest;
    highest.time = kLatestRideTime;
    highest.score = INT32_MAX;
    highest.stats = {UINT32_MAX, UINT32_MAX, UINT32_MAX, TRideFinish::EndSignal};
    const TRideEntry rides[] = {lowest, highest, ride(1765688400, -100, TRideFinish::PlayerQuit)};
    std::optional<std::string> value;
    for (const TRideEntry& entry : rides) value = rideHistoryAppended(value, entry);
    EXPECT_EQ(*value, "0,-2147483648,0,0,0,over;253402300799,2147483647,4294967295,4294967295,4294967295,signal;"
                      "1765688400,-100,19,0,8,quit");
    std::vector<TRideEntry> read;
    for (const TRideRecord& record : rideHistoryOf(*value)) {
        ASSERT_TRUE(record.ride.has_value()) << record.text << ": " << record.why;
        read.push_back(*record.ride);
    }
    EXPECT_EQ(read, std::vector<TRideEntry>(std::begin(rides), std::end(rides)));
}

TEST_F(RideHistory, ARideThatDoesNotReadIsSkippedWithOneLineAndKeptByAppends) {
    const std::string good = "1765688400,350,12,3,5,over";
    const char* broken[] = {
        "1765688400,350,12,3,5",                 // a field missing
        "1765688400,350,12,3,5,over,9",          // one too many
        "-1,350,12,3,5,over",                    // before 1970
        "253402300800,350,12,3,5,over",          // past the year 9999
        "1765688400,2147483648,12,3,5,over",     // a score beyond 32 bits
        "1765688400,-2147483649,12,3,5,over",    // and below
        "1765688400,+350,12,3,5,over",           // a sign we never write
        "1765688400,350,4294967296,3,5,over",    // a count beyond 32 bits
        "1765688400,350,12,-3,5,over",           // a count below zero
        "1765688400,350,12,3, 5,over",           // a blank
        "1765688400,350,12,3,5x,over",           // a letter
        "1765688400,350,12,3,,over",             // an empty count
        "1765688400,350,12,3,5,won",             // an end we don't know
        "1765688400,350,12,3,5,Over",            // in another letter case
        "My Song, live",                         // some other program's text
    };
    for (const char* piece : broken) {
        SCOPED_TRACE(piece);
        fs::remove(book.songsPath());
        const std::string before = std::string("[Songs]\n; kept\n[Rides]\n3=") + good + ";" + piece + ";" + good + "\n";
        spit(book.songsPath(), before);

        testing::internal::CaptureStderr();
        EXPECT_EQ(book.rides("3").size(), 2u);
        EXPECT_EQ(book.rides("3").size(), 2u);  // said once per run, not at every read
        const std::vector<std::string> ours = ourLines(testing::internal::GetCapturedStderr());
        ASSERT_EQ(ours.size(), 1u);
        EXPECT_NE(ours[0].find(piece), std::string::npos) << ours[0];
        EXPECT_NE(ours[0].find("[Rides]"), std::string::npos) << ours[0];

        // An append keeps every piece as it was, the broken one in its place, and adds the ride.
        ASSERT_TRUE(book.appendRide("3", ride(1765689000, 900)));
        const std::string after = slurp(book.songsPath());
        EXPECT_NE(after.find(good + ";" + piece + ";" + good + ";1765689000,900,"), std::string::npos) << after;
        EXPECT_NE(after.find("; kept\n"), std::string::npos) << after;
        EXPECT_EQ(book.rides("3").size(), 3u);
    }
}

TEST_F(RideHistory, TwoLaunchersAppendingAtOnceBothKeepTheirRides) {
    constexpr int kEach = 20;
    std::vector<pid_t> children;
    for (int launcher = 0; launcher < 2; ++launcher) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kEach; ++i)
                if (!book.appendRide("1", ride(1765688400 + i, launcher * 1000 + i))) _exit(1);
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<int32_t> scores;
    for (const TRideEntry& entry : book.rides("1")) scores.push_back(entry.score);
    ASSERT_EQ(scores.size(), 2u * kEach);
    // Each launcher's rides are all there, in the order it stored them.
    for (int launcher = 0; launcher < 2; ++launcher) {
        std::vector<int32_t> its;
        for (int32_t score : scores)
            if (score / 1000 == launcher) its.push_back(score % 1000);
        std::vector<int32_t> expected(kEach);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(its, expected) << launcher;
    }
}

TEST_F(RideHistory, AStoredRideSaysItsSongAndTheBestBeforeIt) {
    const fs::path song = folder.path / "music" / "song.mp3", copy = folder.path / "music" / "song (copy).flac";
    fs::create_directories(song.parent_path());
    spit(song, noise(60000, 1));
    spit(copy, noise(90000, 2));
    const TMusicIdentity identity = madeUpSong(1, 120.0);
    struct Step {
        const char* what;
        fs::path file;
        int32_t score;
        TMusicIdentity identity;
        bool hadBest;
        int32_t previousBest;
    };
    const Step steps[] = {
        {"the song's first ride", song, 400, identity, false, kNeverRidden},
        {"a lower score", song, -200, identity, true, 400},
        {"another file of the song, by its music", copy, 700, identity, true, 400},
        {"the first file again, without a fingerprint", song, 100, {}, true, 700},
        {"another song", folder.path / "other.ogg", 50, madeUpSong(2, 120.0), false, kNeverRidden},
    };
    std::string songId;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!fs::exists(step.file)) spit(step.file, noise(30000, 3));
        TRideStored stored;
        stored.previousBest = 12345;
        ASSERT_TRUE(book.storeRide(step.file.string(), step.score, step.identity, nullptr, &stored));
        EXPECT_EQ(stored.hadBest, step.hadBest);
        EXPECT_EQ(stored.previousBest, step.previousBest);
        ASSERT_FALSE(stored.songId.empty());
        if (songId.empty()) songId = stored.songId;
        EXPECT_EQ(stored.songId == songId, step.file != folder.path / "other.ogg");
        // Found again as the store found it: by the ride, and by the file alone.
        EXPECT_EQ(book.songIdOf(step.file.string(), step.identity), stored.songId);
        EXPECT_EQ(book.songIdOfFile(step.file.string()), stored.songId);
    }
    // A renamed file is its song's without a ride; a file never ridden is no song's.
    fs::rename(copy, folder.path / "renamed.flac");
    EXPECT_EQ(book.songIdOfFile((folder.path / "renamed.flac").string()), songId);
    spit(folder.path / "new.mp3", noise(30000, 9));
    EXPECT_EQ(book.songIdOfFile((folder.path / "new.mp3").string()), "");
    EXPECT_EQ(book.songIdOf((folder.path / "new.mp3").string(), madeUpSong(3, 120.0)), "");
}

TEST_F(RideHistory, AnOldSongsFileWithoutHistoryReadsAndWorksUnchanged) {
    const fs::path song = folder.path / "song.mp3";
    spit(song, noise(40000, 4));
    ASSERT_TRUE(book.storeRide(song.string(), 300, madeUpSong(4, 120.0)));
    // What a launcher before the history left: songs and files, no [Rides].
    const std::string old = slurp(book.songsPath());
    ASSERT_EQ(old.find("[Rides]"), std::string::npos);

    testing::internal::CaptureStderr();
    const std::string songId = book.songIdOfFile(song.string());
    EXPECT_EQ(songId, "1");
    EXPECT_TRUE(book.rides(songId).empty());
    EXPECT_EQ(book.bestScore(song.string()), 300);
    EXPECT_TRUE(ourLines(testing::internal::GetCapturedStderr()).empty());
    EXPECT_EQ(slurp(book.songsPath()), old);  // reading writes nothing

    // The first ride's history goes below, and every old line stays as it was.
    ASSERT_TRUE(book.appendRide(songId, ride(1765688400, 300)));
    const std::string now = slurp(book.songsPath());
    EXPECT_EQ(now.substr(0, old.size()), old);
    EXPECT_EQ(now.substr(old.size()), "\n[Rides]\n1=1765688400,300,19,0,8,over\n");
}

TEST_F(RideHistory, TheBestComeFirstAndATieGoesToTheEarlierRide) {
    std::vector<TRideEntry> rides;
    for (int32_t score : {300, 900, -50, 900, 0, 450, 1200, 300, 450, 80, 5, 900, 60})
        rides.push_back(ride(1765688400 + static_cast<int64_t>(rides.size()), score));
    EXPECT_EQ(topRides(rides, 10), (std::vector<size_t>{6, 1, 3, 11, 5, 8, 0, 7, 9, 12}));
    EXPECT_EQ(topRides(rides, 2), (std::vector<size_t>{6, 1}));
    EXPECT_TRUE(topRides({}, 10).empty());
}

using ScoresWindow = LauncherFixture;

TEST_F(ScoresWindow, ShowsTheTenBestAndEveryRideOnTheChartAndClosesWithEscape) {
    auto form = open();
    const fs::path song = music() / "a song.mp3";
    spit(song, noise(50000, 5));
    CScoreBook book(form->settingsFile());
    TRideStored stored;
    ASSERT_TRUE(book.storeRide(song.string(), 100, madeUpSong(5, 120.0), nullptr, &stored));
    std::vector<TRideEntry> rides;
    const TRideFinish finishes[] = {TRideFinish::SongOver, TRideFinish::PlayerQuit, TRideFinish::EndSignal};
    for (int i = 0; i < 20; ++i) {
        rides.push_back(ride(1765688400 + 3600 * i, (i * 7) % 11 * 150 - 200, finishes[i % 3]));
        ASSERT_TRUE(book.appendRide(stored.songId, rides.back()));
    }

    // The button fits the page's free corner beside Start: inside the window, over none of the
    // page's controls, its text whole.
    const QRect inside = form->rect().adjusted(0, 0, -2, -2);
    const QRect place(form->ButtonScores->mapTo(form.get(), QPoint(0, 0)), form->ButtonScores->size());
    EXPECT_TRUE(inside.contains(place)) << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
    for (const QWidget* other : {static_cast<QWidget*>(form->LabelScore), static_cast<QWidget*>(form->ButtonStart),
                                 static_cast<QWidget*>(form->DriveComboBox), static_cast<QWidget*>(form->FileListBox)})
        EXPECT_FALSE(form->ButtonScores->geometry().intersects(other->geometry())) << other->objectName().toStdString();
    // (Its size hint asks for a space's width more on either side than the text needs.)
    const QFontMetrics metrics(form->ButtonScores->font());
    EXPECT_LE(metrics.horizontalAdvance(form->ButtonScores->text()) + 4, form->ButtonScores->width());
    EXPECT_LE(form->ButtonScores->sizeHint().height(), form->ButtonScores->height());

    form->FileListBox->clearSelection();
    EXPECT_FALSE(form->ButtonScores->isEnabled());  // nothing chosen
    ASSERT_TRUE(form->setFileName(musicFile("a song.mp3")));
    ASSERT_TRUE(form->ButtonScores->isEnabled());
    // Reached from Start with Tab.
    QWidget* next = form->ButtonStart->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    EXPECT_EQ(next, form->ButtonScores);
    form->ButtonScores->click();
    TScoresWindow* window = form->scoresWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->LabelEmpty->isVisible());
    EXPECT_EQ(window->LabelSong->text(), "a song.mp3");

    const std::vector<size_t> top = topRides(rides, 10);
    ASSERT_EQ(window->TableTop->rowCount(), 10);
    for (int row = 0; row < 10; ++row) {
        const TRideEntry& expected = rides[top[static_cast<size_t>(row)]];
        EXPECT_EQ(window->TableTop->item(row, 0)->text(), QString::number(row + 1));
        EXPECT_EQ(window->TableTop->item(row, 1)->text(), QLocale().toString(expected.score));
        EXPECT_FALSE(window->TableTop->item(row, 2)->text().isEmpty());
        EXPECT_EQ(window->TableTop->item(row, 4)->text(), QString::number(expected.stats.wallsHit));
        EXPECT_EQ(window->TableTop->item(row, 6)->text(),
                  expected.stats.finish == TRideFinish::SongOver     ? "Song over"
                  : expected.stats.finish == TRideFinish::PlayerQuit ? "Quit"
                                                                     : "Ended by the system");
    }

    // Every ride is a point, left to right in their order, higher for a higher score.
    const std::vector<QPointF> points = window->Chart->points();
    ASSERT_EQ(points.size(), rides.size());
    const QRect chart = window->Chart->rect();
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_TRUE(chart.contains(points[i].toPoint())) << i;
        if (i > 0) {
            EXPECT_GT(points[i].x(), points[i - 1].x()) << i;
        }
        for (size_t j = 0; j < i; ++j) {
            if (rides[i].score > rides[j].score) {
                EXPECT_LT(points[i].y(), points[j].y()) << i << " " << j;
            }
            if (rides[i].score == rides[j].score) {
                EXPECT_EQ(points[i].y(), points[j].y()) << i << " " << j;
            }
        }
    }
    EXPECT_EQ(window->Chart->bestIndex(), static_cast<int>(top.front()));

    QTest::keyClick(window, Qt::Key_Escape);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->scoresWindow(), nullptr);
}

TEST_F(ScoresWindow, ARenamedFileFindsItsSongAndASongWithoutRidesSaysSo) {
    const fs::path song = music() / "b.ogg";
    spit(song, noise(70000, 6));
    {
        auto form = open();
        CScoreBook book(form->settingsFile());
        TRideStored stored;
        ASSERT_TRUE(book.storeRide(song.string(), 640, madeUpSong(6, 120.0), nullptr, &stored));
        ASSERT_TRUE(book.appendRide(stored.songId, ride(1765688400, 640)));
        ASSERT_TRUE(book.appendRide(stored.songId, ride(1765692000, 820, TRideFinish::PlayerQuit)));
    }
    fs::rename(song, music() / "b (renamed).ogg");
    auto form = open();
    ASSERT_TRUE(form->setFileName(musicFile("b (renamed).ogg")));
    form->ButtonScores->click();
    ASSERT_NE(form->scoresWindow(), nullptr);
    EXPECT_EQ(form->scoresWindow()->TableTop->rowCount(), 2);
    EXPECT_EQ(form->scoresWindow()->TableTop->item(0, 1)->text(), QLocale().toString(820));
    EXPECT_EQ(form->scoresWindow()->Chart->points().size(), 2u);
    form->scoresWindow()->close();

    // A file never ridden: the window says so, and shows no empty table or chart.
    ASSERT_TRUE(form->setFileName(musicFile("c.flac")));
    form->ButtonScores->click();
    TScoresWindow* window = form->scoresWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->LabelEmpty->isVisible());
    EXPECT_EQ(window->LabelEmpty->text(), "No rides of this song yet.");
    EXPECT_FALSE(window->TableTop->isVisible());
    EXPECT_FALSE(window->Chart->isVisible());
    window->ButtonClose->click();
}

}  // namespace
