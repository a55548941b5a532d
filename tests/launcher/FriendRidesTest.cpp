// Racing a friend from the launcher: a ride of the player's sent as a file from the Scores
// window, a friend's ride file opened (its song found by its music, or asked for as a file that
// must be that song), the rival chosen in the Scores window and handed to the next ride, and
// broken ride files refused with nothing stored changing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>

#include <map>
#include <memory>

#include "game/RideRival.h"
#include "launcher/IdentifyMusic.h"
#include "records/FriendRides.h"
#include "records/GhostFile.h"
#include "records/RideFile.h"
#include "records/ScoreBook.h"
#include "records/SongIdentity.h"
#include "records/TopRides.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/records/MadeUpSongs.h"

namespace {

// A ride steering one way for `ticks` ticks that ends with `score`.
TRideRecording rideOf(uint32_t ticks, float step, int32_t score) {
    TRideRecording ride;
    float angle = 90.0f;
    // The angle starts at 90 and grows by step each tick, and only the last tick carries the
    // score, every earlier one 0; rideOf(3, 4.0f, 50) records (90, 0), (94, 0), (98, 50), so its
    // final score is the one given.
    for (uint32_t tick = 0; tick < ticks; ++tick, angle += step) ride.record(angle, tick + 1 == ticks ? score : 0);
    return ride;
}

// A friend's sent ride, with the song's print and length copied from the identity and a 300-tick
// recording ending on the same score, so that the score and the recording's final score agree.
TSentRide friendsRide(const TMusicIdentity& song, TRideLevel level, int32_t score, const char* name = "Bea") {
    TSentRide ride;
    ride.riderName = name;
    ride.level = level;
    ride.score = score;
    ride.endedAt = 1765688400;
    ride.songPrint = song.fingerprint;
    ride.songSeconds = song.seconds;
    ride.recording = rideOf(300, 4.0f, score);
    return ride;
}

// Every file under a folder with its bytes, to tell that nothing stored changed.
std::map<std::string, std::string> contents(const fs::path& folder) {
    // Keys are paths relative to the folder and only regular files are taken, so two snapshots are
    // equal when the same files hold the same bytes; a new empty folder changes nothing here.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = slurp(entry.path());
    return files;
}

class FriendRides : public LauncherFixture {
protected:
    // The scripted audio library decodes each file as the song the test gave its path (any
    // other file as `others`): a decode channel runs for the song's length, 1000 bytes a
    // second, and gives its fingerprint, so a ride's analysis and identifyMusic both tell it.
    void songsAre(std::map<std::string, TMusicIdentity> songs, TMusicIdentity others = {}) {
        // One decoding channel: the song it plays and how many bytes have been read from it so
        // far.
        struct Channel {
            TMusicIdentity song;
            uint64_t position = 0;
        };
        // Shared by every scripted call below, so a channel opened by one call is still seen by
        // the others after songsAre returns.
        auto channels = std::make_shared<std::map<AudioHandle, Channel>>();
        audioScript().recordQueries = false;
        audioScript().openFileStream = [channels, songs, others](const std::string& path, uint32_t) {
            const auto found = songs.find(path);
            const TMusicIdentity song = found != songs.end() ? found->second : others;
            // A path neither listed nor covered by `others` (whose print is empty by default)
            // opens as handle 0: the file does not open as music.
            if (song.fingerprint.empty()) return AudioHandle{0};
            // Handles count up from 100 (the first song opened gets 100, the next 101), so they
            // never meet the fixture's music channel 7.
            const AudioHandle handle = static_cast<AudioHandle>(100 + channels->size());
            (*channels)[handle] = {song, 0};
            return handle;
        };
        audioScript().secondsToBytes = [](AudioHandle, double seconds) {
            // At 1000 bytes a second, a 120 s song is 120000 bytes long.
            return static_cast<uint64_t>(seconds * 1000.0);
        };
        // The ride's music (the fixture's channel 7) plays on, so that its ticks are ridden and
        // recorded: a sent ride's recording must end on its score.
        audioScript().isActive = [channels](AudioHandle handle) {
            if (handle == 7) return 1u;
            const auto found = channels->find(handle);
            // A decode channel plays until its position reaches the song's length in bytes; an
            // unknown handle is never active.
            return found != channels->end() && found->second.position < found->second.song.seconds * 1000.0 ? 1u : 0u;
        };
        audioScript().level = [channels](AudioHandle handle) {
            // Each level reading moves a channel on by 100 bytes, a tenth of a second, so a 120 s
            // song ends after 1200 readings.
            if (const auto found = channels->find(handle); found != channels->end()) found->second.position += 100;
            return 0u;
        };
        audioScript().position = [channels](AudioHandle handle) {
            const auto found = channels->find(handle);
            return found != channels->end() ? found->second.position : uint64_t{0};
        };
        audioScript().fingerprint = [channels](AudioHandle handle) {
            const auto found = channels->find(handle);
            return found != channels->end() ? found->second.song.fingerprint : std::string();
        };
    }

    // The form with its text and file questions answered by the test.
    std::unique_ptr<TMainForm> openAnswering() {
        auto form = open();
        // The rider's name question records the name offered and answers with riderAnswer; an
        // empty optional stands for a cancelled question.
        form->setTextInput([this](const QString&, const QString&, const QString& offered) -> std::optional<QString> {
            namesOffered.push_back(offered);
            return riderAnswer;
        });
        // Each file question is recorded with its kind and offered path, and the answers are
        // handed out in order; with none left the answer is empty, as a cancelled dialog gives.
        form->setFileDialog([this](TFileDialogKind kind, const QString&, const QString& offered, const QString&) {
            fileQuestions.push_back({kind, offered});
            if (fileAnswers.empty()) return QString();
            const QString answer = fileAnswers.front();
            fileAnswers.erase(fileAnswers.begin());
            return answer;
        });
        return form;
    }

    std::string songIdOf(const std::string& path) const {
        // Read through a score book over the test's program folder, the same folder the launcher
        // was opened on, so it sees the ids the form stored.
        return CScoreBook(CSettingsFile(folder.path.string() + "/")).songIdOfFile(path);
    }

    // What the name question answers until a test changes it.
    std::optional<QString> riderAnswer = QString("Ana");
    std::vector<QString> namesOffered;
    std::vector<std::pair<TFileDialogKind, QString>> fileQuestions;
    std::vector<QString> fileAnswers;
};

TEST_F(FriendRides, ARideOfTheTableIsSentWithItsScoreTimeLevelNameAndTheSongsPrint) {
    const TMusicIdentity song = madeUpSong(31, 120.0);
    const std::string path = (music() / "a song.mp3").string();
    spit(path, noise(40000, 31));
    songsAre({{path, song}});
    auto form = openAnswering();
    form->setLevel(TRideLevel::Relaxed);
    ASSERT_TRUE(form->selectFile(path));
    // Two rides, 900 then 400: two score boxes, and two stored rides, the better first.
    for (int32_t score : {900, 400}) {
        ridesScore(score);
        form->ButtonStartClick();
    }
    ASSERT_EQ(messages.size(), 2u) << messages.back().text.toStdString();
    messages.clear();
    const std::string songId = songIdOf(path);
    ASSERT_FALSE(songId.empty());
    const std::vector<TRideEntry> rides = CScoreBook(form->settingsFile(), TRideLevel::Relaxed).rides(songId);
    ASSERT_EQ(rides.size(), 2u);

    form->ButtonScores->click();
    TScoresWindow* window = form->scoresWindow();
    ASSERT_NE(window, nullptr);
    // The Scores window opens at the level that was just ridden.
    ASSERT_EQ(window->shownLevel(), TRideLevel::Relaxed);
    ASSERT_EQ(window->TableTop->rowCount(), 2);
    EXPECT_TRUE(window->ButtonSend->isVisible());
    EXPECT_FALSE(window->ButtonSend->isEnabled()) << "no ride chosen";
    window->TableTop->selectRow(1);  // the second best: 400, the second ride
    ASSERT_TRUE(window->ButtonSend->isEnabled());

    const fs::path sent = folder.path / "to Bea.sonorail-ride";
    fileAnswers = {QString::fromStdString(sent.string())};
    window->ButtonSend->click();
    ASSERT_EQ(namesOffered.size(), 1u);
    // No name is stored yet, so the launcher offers its default.
    EXPECT_EQ(namesOffered[0].toStdString(), defaultRiderName());
    ASSERT_EQ(fileQuestions.size(), 1u) << (messages.empty() ? "" : messages[0].text.toStdString());
    EXPECT_EQ(fileQuestions[0].first, TFileDialogKind::Save);
    // The offered place is the home folder and the name is the song's name without its extension,
    // a dash and the score: "a song - 400".
    EXPECT_EQ(fileQuestions[0].second, QDir::home().filePath("a song - 400.sonorail-ride"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Information) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(QString::fromStdString(sent.string()))) << messages[0].text.toStdString();

    std::string why;
    const std::optional<TSentRide> read = readRideFile(sent.string(), &why);
    ASSERT_TRUE(read.has_value()) << why;
    EXPECT_EQ(read->score, rides[1].score);
    EXPECT_EQ(read->score, 400);
    // The sent time is the stored ride's time, not the time of sending.
    EXPECT_EQ(read->endedAt, rides[1].time);
    EXPECT_EQ(read->level, TRideLevel::Relaxed);
    EXPECT_EQ(read->riderName, "Ana");
    EXPECT_EQ(songPrintOf(read->songPrint), songPrintOf(song.fingerprint));
    EXPECT_NEAR(read->songSeconds, 120.0, 0.001);
    EXPECT_EQ(read->recording.finalScore(), 400);
    // The recording sent is the one kept for that ride among the top rides.
    EXPECT_EQ(read->recording, topRideRecording(form->settingsFile(), songId, TRideLevel::Relaxed, rides[1]));

    // The name is asked once; a name typed without the extension gets it.
    messages.clear();
    window->TableTop->selectRow(0);
    // Answered without the extension: the file must be written as best.sonorail-ride.
    fileAnswers = {QString::fromStdString((folder.path / "best").string())};
    window->ButtonSend->click();
    EXPECT_EQ(namesOffered.size(), 1u);
    // The name typed the first time is stored, which is why the second send does not ask for it.
    EXPECT_EQ(form->settingsFile().readSystemString("rider_name", ""), "Ana");
    const std::optional<TSentRide> best = readRideFile((folder.path / "best.sonorail-ride").string(), &why);
    ASSERT_TRUE(best.has_value()) << why;
    EXPECT_EQ(best->score, 900);
    EXPECT_EQ(best->riderName, "Ana");

    // A ride whose recording is gone can't be sent.
    fs::remove_all(topRidesFolderBeside(form->settingsFile().writePath()));
    fs::remove_all(ghostFolderBeside(form->settingsFile().writePath()));
    window->TableTop->clearSelection();
    window->TableTop->selectRow(1);
    EXPECT_FALSE(window->ButtonSend->isEnabled());
    window->close();
}

TEST_F(FriendRides, AnInvalidOrCancelledNameSendsNothing) {
    const TMusicIdentity song = madeUpSong(32, 120.0);
    const std::string path = (music() / "b.ogg").string();
    spit(path, noise(40000, 32));
    songsAre({{path, song}});
    auto form = openAnswering();
    ASSERT_TRUE(form->selectFile(path));
    ridesScore(500);
    form->ButtonStartClick();
    messages.clear();
    form->ButtonScores->click();
    TScoresWindow* window = form->scoresWindow();
    ASSERT_NE(window, nullptr);
    window->TableTop->selectRow(0);
    ASSERT_TRUE(window->ButtonSend->isEnabled());
    const fs::path sent = folder.path / "sent.sonorail-ride";
    // Cancelled, blank, holding a tab, and 65 characters long: each is refused before any file is
    // asked for.
    const std::optional<QString> answers[] = {std::nullopt, QString("   "), QString("a\tb"), QString(65, 'x')};
    for (const std::optional<QString>& answer : answers) {
        SCOPED_TRACE(answer ? answer->toStdString() : "(cancelled)");
        riderAnswer = answer;
        fileAnswers = {QString::fromStdString(sent.string())};
        messages.clear();
        window->ButtonSend->click();
        EXPECT_TRUE(fileQuestions.empty());
        EXPECT_FALSE(fs::exists(sent));
        // A refused or cancelled name is never stored.
        EXPECT_EQ(form->settingsFile().readSystemString("rider_name", "(none)"), "(none)");
        // A refused name is explained in one box; a cancelled question says nothing.
        EXPECT_EQ(messages.size(), answer ? 1u : 0u);
    }
    window->close();
}

TEST_F(FriendRides, ARideOfASongRiddenFromAnotherFileIsImportedWithoutAQuestionAndRaced) {
    const TMusicIdentity song = madeUpSong(41, 150.0);
    const std::string ridden = (music() / "b.ogg").string();
    spit(ridden, noise(50000, 41));
    // The player rode the song from b.ogg; the friend rode it from a file of their own.
    ASSERT_TRUE(CScoreBook(CSettingsFile(folder.path.string() + "/")).storeRide(ridden, 300, song));
    // The friend's file gives 150.4 s where the player's was 150 s: the ride is still matched to
    // the song by its print.
    const TSentRide ride = friendsRide({song.fingerprint, 150.4}, TRideLevel::Intense, 1234);
    const fs::path file = folder.path / "Bea - 1234.sonorail-ride";
    ASSERT_TRUE(writeRideFile(file.string(), ride));

    songsAre({{ridden, song}});
    auto form = openAnswering();
    // c.flac is chosen first so that the test sees the selection move to the file the song was
    // ridden from.
    ASSERT_TRUE(form->selectFile((music() / "c.flac").string()));
    ridesScore(100);
    // From the command line: opened, not ridden at once.
    form->openFromCommandLine(file.string());
    EXPECT_EQ(engineRecord().count("run"), 0u);
    EXPECT_TRUE(fileQuestions.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages[0].text.toStdString(),
              "Bea's ride of b.ogg (" + QLocale().toString(1234).toStdString() +
                  ", Intense) is ready: your next ride of this song at Intense races it.");
    // Opening the ride selects the player's own file of the song and the ride's level, ready to
    // race.
    EXPECT_EQ(form->selectedFile(), ridden);
    EXPECT_EQ(form->chosenLevel(), TRideLevel::Intense);
    const std::string songId = songIdOf(ridden);
    const std::optional<TFriendRide> rival = rivalRide(form->settingsFile(), songId, TRideLevel::Intense);
    ASSERT_TRUE(rival.has_value());
    // The ride stored as the rival for this song and level is the one sent, field for field.
    EXPECT_EQ(rival->ride, ride);

    // The Scores window lists it beside the player's rides, as the rival, at its level only.
    form->ButtonScores->click();
    TScoresWindow* window = form->scoresWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->TableFriends->isVisible());
    ASSERT_EQ(window->TableFriends->rowCount(), 1);
    EXPECT_EQ(window->TableFriends->item(0, 0)->text(), "Bea");
    EXPECT_EQ(window->TableFriends->item(0, 1)->text(), QLocale().toString(1234));
    EXPECT_EQ(window->TableFriends->item(0, 3)->text(), "Racing");
    const QSize size = window->size();
    window->showLevel(TRideLevel::Standard);
    EXPECT_EQ(window->TableFriends->rowCount(), 0);
    // Switching level empties the friends' table without changing the window's size.
    EXPECT_EQ(window->size(), size);
    window->showLevel(TRideLevel::Intense);

    // Chosen again it stops being raced; chosen once more it is the rival again.
    window->TableFriends->selectRow(0);
    // The race button toggles: on the rival it stops racing it, on a ride not raced it makes it
    // the rival.
    ASSERT_TRUE(window->ButtonRace->isEnabled());
    window->ButtonRace->click();
    EXPECT_FALSE(rivalRide(form->settingsFile(), songId, TRideLevel::Intense).has_value());
    EXPECT_EQ(window->TableFriends->item(0, 3)->text(), "");
    window->TableFriends->selectRow(0);
    window->ButtonRace->click();
    EXPECT_TRUE(rivalRide(form->settingsFile(), songId, TRideLevel::Intense).has_value());
    EXPECT_EQ(window->TableFriends->item(0, 3)->text(), "Racing");
    window->close();

    // The next ride of the song at Intense finds it; the finder is gone after the ride.
    std::shared_ptr<const TRivalGhost> raced;
    bool asked = false;
    ridesScore(100);
    // The fixture's scorer, kept so the wrapper below can ask the finder on the first tick only
    // and then score as before.
    auto score = engineRecord().beforeTick;
    engineRecord().beforeTick = [&](uint32_t tick) {
        auto* game = static_cast<CGame*>(engineRecord().game);
        // The finder is asked with the music the game is riding, as a ride would ask for its
        // rival.
        if (!asked && rideRivalFinder()) raced = rideRivalFinder()(game->musicFileName, game->musicIdentity);
        asked = true;
        score(tick);
    };
    messages.clear();
    form->ButtonStartClick();
    ASSERT_EQ(engineRecord().count("run"), 1u);
    ASSERT_NE(raced, nullptr);
    EXPECT_EQ(raced->name, "Bea");
    EXPECT_EQ(raced->recording, ride.recording);
    // The finder is cleared once the ride has ended.
    EXPECT_FALSE(static_cast<bool>(rideRivalFinder()));

    // At another level the song has no rival.
    form->setLevel(TRideLevel::Standard);
    raced.reset();
    asked = false;
    ridesScore(100);
    score = engineRecord().beforeTick;
    engineRecord().beforeTick = [&](uint32_t tick) {
        auto* game = static_cast<CGame*>(engineRecord().game);
        if (!asked && rideRivalFinder()) raced = rideRivalFinder()(game->musicFileName, game->musicIdentity);
        asked = true;
        score(tick);
    };
    form->ButtonStartClick();
    EXPECT_EQ(raced, nullptr);
}

TEST_F(FriendRides, ASongNeverRiddenIsAskedForAndOnlyItsOwnMusicIsTaken) {
    const TMusicIdentity song = madeUpSong(51, 200.0), other = madeUpSong(52, 200.0);
    // The right song lies outside the music folder under another name and format; the wrong one is
    // b.ogg, a different song.
    const fs::path right = folder.path / "elsewhere" / "Right Song.flac", wrong = music() / "b.ogg";
    fs::create_directories(right.parent_path());
    spit(right, noise(60000, 51));
    spit(wrong, noise(60000, 52));
    // The right file reports 200.9 s where the ride says 200 s, and is still the song.
    songsAre({{right.string(), {song.fingerprint, 200.9}}, {wrong.string(), other}});

    // identifyMusic tells a file as a ride would; a file that is no music is refused with the
    // library's reason.
    std::string why;
    const std::optional<TMusicIdentity> identified = identifyMusic(right.string(), {}, &why);
    ASSERT_TRUE(identified.has_value()) << why;
    EXPECT_EQ(identified->fingerprint, song.fingerprint);
    EXPECT_NEAR(identified->seconds, 200.9, 0.01);
    // notes.txt is no listed song, so it opens as handle 0 and the library's last error becomes
    // the reason.
    audioScript().lastError = "no sound format recognised in it";
    EXPECT_FALSE(identifyMusic((music() / "notes.txt").string(), {}, &why).has_value());
    EXPECT_EQ(why, "no sound format recognised in it");
    audioScript().lastError.clear();

    const TSentRide ride = friendsRide(song, TRideLevel::Standard, 2500, "Cy");
    const fs::path file = folder.path / "ride from Cy.sonorail-ride";
    ASSERT_TRUE(writeRideFile(file.string(), ride));
    auto form = openAnswering();
    // Taken before any step, so the refused steps can be compared against it.
    const auto before = contents(folder.path);

    struct Step {
        const char* what;
        QString answer;  // the file picked; empty: the dialog cancelled
        bool taken;
        const char* said;  // the second box's text, or nothing
    };
    // Every step opens the same ride file: one box naming the file and one Open dialog, then a
    // second box unless the dialog was cancelled.
    const Step steps[] = {
        {"cancelled", "", false, nullptr},
        {"another song", QString::fromStdString(wrong.string()), false,
         "b.ogg is not the song this ride was ridden on."},
        {"the song, from a file of another name and format", QString::fromStdString(right.string()), true,
         "Cy's ride of Right Song.flac (2,500, Standard) is ready: your next ride of this song at Standard races it."},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        messages.clear();
        fileQuestions.clear();
        fileAnswers = {step.answer};
        // openPath returns whether the ride was taken.
        EXPECT_EQ(form->openPath(file.string()), step.taken);
        ASSERT_EQ(fileQuestions.size(), 1u);
        EXPECT_EQ(fileQuestions[0].first, TFileDialogKind::Open);
        ASSERT_EQ(messages.size(), step.said != nullptr ? 2u : 1u);
        EXPECT_EQ(messages[0].icon, QMessageBox::Information);
        EXPECT_TRUE(messages[0].text.contains("ride from Cy.sonorail-ride")) << messages[0].text.toStdString();
        if (step.said != nullptr) {
            // The second box is a warning for the wrong song and information for a ride taken.
            EXPECT_EQ(messages[1].icon, step.taken ? QMessageBox::Information : QMessageBox::Warning);
            EXPECT_EQ(messages[1].text.toStdString(),
                      QString(step.said).replace("2,500", QLocale().toString(2500)).toStdString());
        }
        if (!step.taken) {
            EXPECT_EQ(contents(folder.path), before) << "nothing stored changes";
        }
    }
    // After the import the song has an id found by its music alone, while the other song never
    // ridden has none.
    const std::string songId = CScoreBook(form->settingsFile()).songIdOfMusic(song);
    ASSERT_FALSE(songId.empty());
    EXPECT_EQ(CScoreBook(form->settingsFile()).songIdOfMusic(other), "");
    const std::optional<TFriendRide> rival = rivalRide(form->settingsFile(), songId, TRideLevel::Standard);
    ASSERT_TRUE(rival.has_value());
    EXPECT_EQ(rival->ride, ride);
    // The file that proved to be the song is selected.
    EXPECT_EQ(form->selectedFile(), right.string());
    // The song has no score yet; its Scores window shows the friend's ride, and the tabs to
    // see it at its level, over the player's own empty pages.
    EXPECT_EQ(form->LabelScore->text(), "Best Score: Never Played");
    form->ButtonScores->click();
    TScoresWindow* window = form->scoresWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->TabLevels->isVisible());
    EXPECT_EQ(window->LabelEmpty->text(), "No rides at this level yet.");
    ASSERT_EQ(window->TableFriends->rowCount(), 1);
    EXPECT_EQ(window->TableFriends->item(0, 0)->text(), "Cy");
    EXPECT_EQ(window->TableFriends->item(0, 3)->text(), "Racing");
    window->close();

    // Dropped on the window again, the song is known: no question, the same ride stored once.
    messages.clear();
    fileQuestions.clear();
    // A drag of the ride file: the window must accept the enter event before it takes the drop.
    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    QDragEnterEvent enter(QPoint(150, 150), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(150, 150), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
    EXPECT_TRUE(fileQuestions.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith("Cy's ride of Right Song.flac")) << messages[0].text.toStdString();
    // Opening the same ride again does not store a second copy.
    EXPECT_EQ(friendRides(form->settingsFile(), songId, TRideLevel::Standard).size(), 1u);
}

TEST_F(FriendRides, ABrokenRideFileIsRefusedNamingItAndNothingStoredChanges) {
    const TMusicIdentity song = madeUpSong(61, 120.0);
    const std::string ridden = (music() / "b.ogg").string();
    spit(ridden, noise(50000, 61));
    ASSERT_TRUE(CScoreBook(CSettingsFile(folder.path.string() + "/")).storeRide(ridden, 300, song));
    const std::string good = encodeRideFile(friendsRide(song, TRideLevel::Standard, 800));
    // Alters the first place `from` occurs in the good file; the check fails the test when `from`
    // is not there, so no case is quietly the good file unchanged.
    auto changed = [&good](const std::string& from, const std::string& to) {
        std::string bytes = good;
        const size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? bytes : bytes.replace(at, from.size(), to);
    };
    struct Case {
        const char* file;
        std::string bytes;  // written as the file, unless it is to be something else
    };
    // Three names are made below instead of written: a file one byte over the size limit, a
    // folder, and a file never made.
    const Case cases[] = {
        {"empty.sonorail-ride", ""},
        {"some text.sonorail-ride", "Dear Bea, here is my ride.\n"},
        {"cut short.sonorail-ride", good.substr(0, good.size() / 2)},
        {"from later.sonorail-ride", changed("version=1\n", "version=2\n")},
        {"other score.sonorail-ride", changed("score=800\n", "score=801\n")},
        {"no name.sonorail-ride", changed("name=Bea\n", "name=\n")},
        {"odd level.sonorail-ride", changed("level=Standard\n", "level=Hard\n")},
        {"no print.sonorail-ride", changed("print=" + song.fingerprint, "print=")},
        {"renamed ride.txt", changed("version=1\n", "version=one\n")},
        {"huge.sonorail-ride", "(made below)"},
        {"a folder.sonorail-ride", "(made below)"},
        {"gone.sonorail-ride", "(made below)"},
    };
    const fs::path sent = folder.path / "Inbox";
    fs::create_directories(sent);
    for (const Case& c : cases) {
        const fs::path file = sent / c.file;
        if (std::string(c.file) == "huge.sonorail-ride") {
            spit(file, good);
            // The good bytes followed by zeros up to one byte more than kRideFileMaxBytes.
            fs::resize_file(file, kRideFileMaxBytes + 1);
        } else if (std::string(c.file) == "a folder.sonorail-ride") {
            fs::create_directories(file);
        } else if (std::string(c.file) != "gone.sonorail-ride") {
            spit(file, c.bytes);
        }
    }
    auto form = openAnswering();
    ASSERT_TRUE(form->selectFile((music() / "c.flac").string()));
    // Taken after every case is made, so only what opening them does can change it.
    const auto before = contents(folder.path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        messages.clear();
        EXPECT_FALSE(form->openPath((sent / c.file).string()));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
        const std::string text = messages[0].text.toStdString();
        // Every refusal starts with the file's name and goes on with a reason ending in a full
        // stop.
        const std::string start = std::string("Can't open the ride ") + c.file + ": ";
        EXPECT_EQ(text.substr(0, start.size()), start) << text;
        EXPECT_GT(text.size(), start.size() + 1) << "a reason";
        EXPECT_EQ(text.back(), '.') << text;
        EXPECT_TRUE(fileQuestions.empty());
        EXPECT_EQ(contents(folder.path), before);
        // A refused ride leaves the chosen file and the level as they were.
        EXPECT_EQ(form->selectedFile(), (music() / "c.flac").string());
        EXPECT_EQ(form->chosenLevel(), TRideLevel::Standard);
    }
    // Not one refused ride made the friends' rides folder.
    EXPECT_FALSE(fs::exists(friendRidesFolderBeside(form->settingsFile().writePath())));
}

}  // namespace
