// Opening a song from outside the launcher: `sonorail FILE` (as a file manager's "Open with"
// runs it), --help and --version, and music files or folders dropped on the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

#include "launcher/CommandLine.h"
#include "launcher/MusicFiles.h"
#include "records/RideFile.h"
#include "tests/launcher/LauncherFixture.h"

using ::testing::HasSubstr;

namespace {

using OpenFromAnywhere = LauncherFixture;

QStringList listed(const TMainForm& form) {
    QStringList names;
    for (int row = 0; row < form.FileListBox->count(); ++row) names << form.FileListBox->item(row)->text();
    return names;
}

TEST(CommandLine, ArgumentsAreReadAsTheHelpSays) {
    struct Case {
        std::vector<std::string> arguments;
        TCommandAction action;
        std::string path;
    };
    const Case cases[] = {
        {{}, TCommandAction::Launch, ""},
        {{"/music/a song.mp3"}, TCommandAction::Launch, "/music/a song.mp3"},
        {{"relative/b.ogg"}, TCommandAction::Launch, "relative/b.ogg"},
        {{"--help"}, TCommandAction::Help, ""},
        {{"-h"}, TCommandAction::Help, ""},
        {{"--version"}, TCommandAction::Version, ""},
        // Help and version answer whatever else is there, Qt's own options included.
        {{"-platform", "offscreen", "--help"}, TCommandAction::Help, ""},
        {{"song.mp3", "--version"}, TCommandAction::Version, ""},
        {{"--version", "--help"}, TCommandAction::Help, ""},
        // After "--" everything is a file, however it is spelt.
        {{"--", "--help"}, TCommandAction::Launch, "--help"},
        {{"--", "-odd name.mp3"}, TCommandAction::Launch, "-odd name.mp3"},
        {{"-"}, TCommandAction::Launch, "-"},
        // Qt's own options and their values are Qt's, before and after a file.
        {{"-platform", "offscreen", "song.mp3"}, TCommandAction::Launch, "song.mp3"},
        {{"song.mp3", "--display", ":1", "-style=fusion", "-reverse"}, TCommandAction::Launch, "song.mp3"},
        {{"-platform", "offscreen", "--bogus"}, TCommandAction::Misuse, ""},
        {{"--fullscreen"}, TCommandAction::Misuse, ""},
        {{"a.mp3", "b.mp3"}, TCommandAction::Misuse, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const TCommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.path, c.path);
        EXPECT_EQ(line.problem.empty(), c.action != TCommandAction::Misuse);
    }
}

#ifdef SONORAIL_PROGRAM
// The real program, started with only these variables.
struct Finished {
    int status;
    QString out, err;
};
Finished runProgram(const QStringList& arguments, const QStringList& environment) {
    QProcess program;
    QProcessEnvironment env;
    for (const QString& variable : environment) env.insert(variable.section('=', 0, 0), variable.section('=', 1));
    program.setProcessEnvironment(env);
    program.start(SONORAIL_PROGRAM, arguments);
    EXPECT_TRUE(program.waitForFinished(20000)) << program.errorString().toStdString();
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            QString::fromUtf8(program.readAllStandardOutput()), QString::fromUtf8(program.readAllStandardError())};
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputWithoutADisplay) {
    // No DISPLAY, no Wayland, no Qt platform: answering must not need a screen.
    const QStringList bare = {"PATH=/usr/bin:/bin", "HOME=/nonexistent"};
    for (const char* option : {"--help", "-h"}) {
        const Finished help = runProgram({option}, bare);
        EXPECT_EQ(help.status, 0) << option << ": " << help.err.toStdString();
        EXPECT_EQ(help.out.toStdString(), commandLineHelp());
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
    }
    const Finished version = runProgram({"--version"}, bare);
    EXPECT_EQ(version.status, 0) << version.err.toStdString();
    EXPECT_THAT(version.out.toStdString(), ::testing::MatchesRegex("Sonorail [0-9]+\\.[0-9]+(\\.[0-9]+)*\n"));

    const Finished wrong = runProgram({"--bogus"}, {"PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_THAT(wrong.err.toStdString(), HasSubstr("unknown option --bogus"));
    EXPECT_TRUE(wrong.out.isEmpty());
}
#endif

TEST_F(OpenFromAnywhere, AFileOpensItsFolderWithItSelectedAndRidesAtOnce) {
    // The launcher was left elsewhere; the file wins over the stored choice.
    spit(settingsFile(), "[System]\nlast_dir=" + music().string() + "\nlast_file=" + (music() / "b.ogg").string() + "\n");
    const fs::path album = folder.path / "Album One";
    fs::create_directories(album);
    spit(album / "02 Track.flac", "");
    spit(album / "01 Intro.flac", "");
    const QString song = QString::fromStdString((album / "02 Track.flac").string());

    auto form = open();
    ridesScore(420);
    form->openFromCommandLine(song);
    EXPECT_EQ(engineRecord().count("run"), 1u);
    EXPECT_EQ(form->directory(), QString::fromStdString(album.string()));
    EXPECT_EQ(form->selectedPath(), song);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Your score is:420");
    EXPECT_EQ(form->LabelScore->text(), "Best Score: 420");
    EXPECT_EQ(form->settingsFile().scoreLookup(song.toStdString()), 420);
    EXPECT_TRUE(form->isVisible());

    // A folder opens without a ride.
    messages.clear();
    form->openFromCommandLine(QString::fromStdString(music().string()));
    EXPECT_EQ(form->directory(), QString::fromStdString(music().string()));
    EXPECT_EQ(engineRecord().count("run"), 1u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(OpenFromAnywhere, ANameThatIsNotUtf8IsRiddenAndScoredByItsBytes) {
    const std::string song = (music() / "chanson \xE0 boire.ogg").string();
    spit(song, "");
    std::vector<std::string> opened;
    audioScript().openFileStream = [&](const std::string& path, uint32_t) {
        opened.push_back(path);
        return 0u;
    };
    auto form = open();
    ridesScore(90);
    form->openFromCommandLine(song);
    EXPECT_EQ(engineRecord().count("run"), 1u);
    EXPECT_EQ(form->selectedFile(), song);
    EXPECT_THAT(opened, ::testing::AllOf(::testing::Not(::testing::IsEmpty()), ::testing::Each(song)));
    EXPECT_THAT(slurp(settingsFile()), ::testing::HasSubstr(music().string() + "/chanson %E0 boire.ogg=90\n"));
}

TEST_F(OpenFromAnywhere, AMissingFileIsSaidAndTheLauncherStaysAsItWas) {
    spit(settingsFile(), "[System]\nlast_dir=" + music().string() + "\nlast_file=" + (music() / "b.ogg").string() + "\n");
    auto form = open();
    ridesScore(420);
    const QString missing = QString::fromStdString((folder.path / "gone" / "song.mp3").string());
    form->openFromCommandLine(missing);
    EXPECT_EQ(engineRecord().count("run"), 0u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_THAT(messages[0].text.toStdString(), HasSubstr("not found"));
    EXPECT_THAT(messages[0].text.toStdString(), HasSubstr(missing.toStdString()));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->selectedPath(), musicFile("b.ogg"));
}

TEST_F(OpenFromAnywhere, AFileTheListWouldHideIsListedAndRiddenAndWhatCantPlayIsSaid) {
    // A file manager may hand over any file; the player named it, so it is shown and ridden.
    // Nothing opens notes.txt as music: the usual message with the audio library's reason, no score.
    auto form = open();
    folder.installEngine(RECORDING_ENGINE);
    audioScript().lastError = "no sound format recognised in it";
    form->openFromCommandLine(musicFile("notes.txt"));
    EXPECT_EQ(engineRecord().count("run"), 1u);
    EXPECT_TRUE(listed(*form).contains("notes.txt"));
    EXPECT_EQ(form->selectedPath(), musicFile("notes.txt"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    EXPECT_THAT(messages[0].text.toStdString(), HasSubstr("the music could not be played"));
    EXPECT_THAT(messages[0].text.toStdString(), HasSubstr("Why: no sound format recognised in it."));
    EXPECT_EQ(form->settingsFile().scoreLookup(musicFile("notes.txt").toStdString()), -1);
    EXPECT_TRUE(form->isVisible());
    // The other files the masks hide stay hidden.
    EXPECT_FALSE(listed(*form).contains("h.jpg"));
}

// "Open with" offers the game for a file when the desktop entry declares the file's type. Every
// name the file list shows whose type the system's MIME database calls audio must be there;
// the containers it calls video (MP4, WebM) are left out on purpose, so films don't offer it.
TEST(DesktopEntry, DeclaresTheAudioTypeOfEveryNameTheFileListShows) {
    QStringList declared;
    for (const QString& line : QString::fromStdString(slurp(DESKTOP_ENTRY_TEMPLATE)).split('\n'))
        if (line.startsWith("MimeType=")) declared = line.mid(9).split(';', Qt::SkipEmptyParts);
    ASSERT_FALSE(declared.isEmpty());
    const QMimeDatabase database;
    int audio = 0;
    for (const QString& mask : musicFileMasks()) {
        const QMimeType type = database.mimeTypeForFile("song" + mask.mid(1), QMimeDatabase::MatchExtension);
        if (!type.name().startsWith("audio/")) continue;
        ++audio;
        EXPECT_TRUE(declared.contains(type.name())) << mask.toStdString() << " is " << type.name().toStdString();
    }
    EXPECT_GT(audio, 20) << "the MIME database knows few of the names: is shared-mime-info there?";
    // And a friend's ride, whose type packaging/sonorail-ride.xml declares.
    EXPECT_TRUE(declared.contains(kRideFileMimeType)) << declared.join(';').toStdString();
}

// Drags the URLs over the window and drops them; whether the window took the drag.
bool dropOn(TMainForm& form, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint where(150, 150);
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    return drop.isAccepted();
}

TEST_F(OpenFromAnywhere, ADroppedMusicFileIsSelectedWithItsBestScoreAndADroppedFolderOpens) {
    const fs::path album = folder.path / "Album Two";
    fs::create_directories(album);
    spit(album / "Song.MP3", "");
    spit(album / "cover.jpg", "");
    const QString song = QString::fromStdString((album / "Song.MP3").string());
    spit(settingsFile(), "[Score]\n" + song.toStdString() + "=777\n");
    auto form = open();
    ASSERT_TRUE(form->acceptDrops());

    EXPECT_TRUE(dropOn(*form, {QUrl::fromLocalFile(song)}));
    EXPECT_EQ(form->directory(), QString::fromStdString(album.string()));
    EXPECT_EQ(form->selectedPath(), song);
    EXPECT_EQ(form->LabelScore->text(), "Best Score: 777");
    EXPECT_EQ(engineRecord().count("run"), 0u) << "a drop selects, it does not start";

    EXPECT_TRUE(dropOn(*form, {QUrl::fromLocalFile(QString::fromStdString(music().string()))}));
    EXPECT_EQ(form->directory(), QString::fromStdString(music().string()));

    // Of several, the first the launcher can open counts; what it can't is refused.
    EXPECT_TRUE(dropOn(*form, {QUrl::fromLocalFile(QString::fromStdString((album / "cover.jpg").string())),
                               QUrl::fromLocalFile(musicFile("c.flac"))}));
    EXPECT_EQ(form->selectedPath(), musicFile("c.flac"));
    for (const QUrl& refused : {QUrl::fromLocalFile(QString::fromStdString((album / "cover.jpg").string())),
                                QUrl("https://music.invalid/song.mp3"),
                                QUrl::fromLocalFile(QString::fromStdString((album / "gone.mp3").string()))}) {
        SCOPED_TRACE(refused.toString().toStdString());
        EXPECT_FALSE(dropOn(*form, {refused}));
        EXPECT_EQ(form->selectedPath(), musicFile("c.flac"));
    }
    EXPECT_TRUE(messages.empty());
}

}  // namespace
