#include "launcher/MainForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QToolButton>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>

#include "game/EngineLoader.h"
#include "game/Game.h"
#include "game/RideRival.h"
#include "game/RideTexts.h"
#include "launcher/ControlsDialog.h"
#include "launcher/FolderListing.h"
#include "launcher/IdentifyMusic.h"
#include "launcher/MusicBrowser.h"
#include "game/RideVolume.h"
#include "launcher/MusicFiles.h"
#include "records/FriendRides.h"
#include "records/RideRecords.h"
#include "records/SongIdentity.h"
#include "records/StoredOptions.h"
#include "launcher/TitleRoom.h"
#include "platform/DynamicLibrary.h"
#include "platform/EndRequest.h"
#include "platform/FloatingPoint.h"
#include "platform/PlayerFiles.h"

namespace {

// Paths leave the launcher as the bytes the file system uses.
std::string bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString text(const std::string& path) { return displayText(path); }

// A stored volume: a number is held to 0..100; anything else (a slip of the keyboard, an empty
// value) is the full volume, since a game gone silent would look broken rather than set.
int storedVolume(const CSettingsFile& settings, const char* key) {
    const std::string stored = settings.readSystemString(key, "");
    const size_t first = !stored.empty() && (stored[0] == '+' || stored[0] == '-') ? 1 : 0;
    if (first >= stored.size() || std::isdigit(static_cast<unsigned char>(stored[first])) == 0) return 100;
    return std::clamp(settings.readSystemInt(key, 100), 0, 100);
}

// The first local file or folder of a drag that the launcher can open: a folder, a file the
// list would show, or a friend's ride.
QString droppablePath(const QMimeData* data) {
    if (data == nullptr) return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QFileInfo dropped(url.toLocalFile());
        if (dropped.isDir()) return dropped.absoluteFilePath();
        if (dropped.isFile() &&
            (QDir::match(musicFileMasks(), dropped.fileName()) || isRideFile(bytes(dropped.absoluteFilePath()))))
            return dropped.absoluteFilePath();
    }
    return {};
}

// The name a path is shown by in a sentence: its last part.
QString fileNameOf(const std::string& path) { return text(std::filesystem::path(path).filename().string()); }

// A ride file's first line.
constexpr char kRideFileMagic[] = "Sonorail ride\n";

}  // namespace

bool isRideFile(const std::string& path) {
    const std::string extension = kRideFileExtension;
    if (path.size() >= extension.size() &&
        QString::fromStdString(path.substr(path.size() - extension.size())).compare(QString::fromStdString(extension),
                                                                                   Qt::CaseInsensitive) == 0)
        return true;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::ifstream file(path, std::ios::binary);
    std::string start(sizeof kRideFileMagic - 1, '\0');
    return file.read(start.data(), static_cast<std::streamsize>(start.size())) && start == kRideFileMagic;
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (address.scheme() == "https" || address.scheme() == "http") QDesktopServices::openUrl(address);
}

TMainForm::TMainForm(std::string folder, QWidget* parent)
    : QWidget(parent), programFolder(std::move(folder)), settings(programFolder) {
    messageBox = messageBoxOver(this);
    textInput = textInputOver(this);
    fileDialog = fileDialogOver(this);
    // Every event loop of the thread returns, a box's or a dialog's too, then the program's.
    programEnd = [] { QCoreApplication::exit(0); };
    buildForm();
    browser = new CMusicBrowser(
        DriveComboBox, DirectoryListBox, folderModel, FileListBox, scoreBook,
        [this](const std::function<void()>& step) { guarded(step); }, [this] { FileListBoxChange(); }, this);
    browser->fillDriveList();
    setDirectory(QDir::currentPath());
    connectHandlers();
    if (QScreen* display = screen()) move(display->availableGeometry().center() - rect().center());

    // From here on a floating-point fault anywhere on this thread (the game, the engine, the
    // audio library, the GL driver) gives an infinity or a NaN instead of a trap.
    platformMaskFloatingPointExceptions();
}

void TMainForm::connectHandlers() {
    connect(ButtonStart, &QPushButton::clicked, this, [this] { guarded([this] { ButtonStartClick(); }); });
    connect(ButtonKeys, &QPushButton::clicked, this, [this] { guarded([this] { ButtonKeysClick(); }); });
    connect(ButtonScores, &QToolButton::clicked, this, [this] { guarded([this] { ButtonScoresClick(); }); });
    connect(CheckBoxColourBlind, &QCheckBox::toggled, this, [this] { showHelp(); });
    connect(ComboBoxLevel, &QComboBox::currentIndexChanged, this, [this] { guarded([this] { ComboBoxLevelChange(); }); });
    connect(FileListBox, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { guarded([this] { ButtonStartClick(); }); });
    connect(FileListBox, &QListWidget::itemSelectionChanged, this, [this] { guarded([this] { FileListBoxChange(); }); });
    browser->connectControls();
}

void TMainForm::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        messageBox(QMessageBox::Critical, "Sonorail", QString::fromLocal8Bit(error.what()));
    } catch (...) {
        messageBox(QMessageBox::Critical, "Sonorail", QString());
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    nameUntitledWindow(*this);
    // The stored choices are applied when the window first appears. Coming back after a ride
    // keeps what the player has chosen since, unsaved or not.
    if (!settingsApplied && !event->spontaneous()) {
        settingsApplied = true;
        guarded([this] { FormActivate(); });
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!ending) guarded([this] { FormClose(); });
    event->accept();
}

void TMainForm::endBySignal() {
    if (ending) return;
    ending = true;
    guarded([this] { FormClose(); });
    programEnd();
}

void TMainForm::ButtonStartClick() {
    if (ending) return;  // a signal came first; the program is on its way out
    const QString path = selectedPath();
    if (path.isEmpty()) {
        messageBox(QMessageBox::NoIcon, "Ooooops...", "Please select music file before start playing the game.");
        return;
    }

    hide();
    // Shows the launcher again however the ride ends, even by an exception.
    struct ComeBack {
        TMainForm* form;
        ~ComeBack() {
            if (!form->ending) form->show();
        }
    } comeBack{this};

    // The engine library and the resource pack are found relative to the program's folder.
    std::error_code ignored;
    std::filesystem::current_path(programFolder, ignored);

    const std::string music = selectedFile();
    rideVolume() = {static_cast<uint32_t>(TrackBarMusic->value()), static_cast<uint32_t>(TrackBarEffects->value())};
    rideOptions() = chosenRideOptions();
    scoreBook.setLevel(rideOptions().level);  // the ride's bests, ghost and history are its level's
    rideGhostFinder() = rideOptions().ghost ? ghostFinderOf(scoreBook, settings) : TGhostFinder();
    // A friend's ride chosen for the song at this level is raced; with none the finder finds
    // nothing and the ride is as it always was.
    rideRivalFinder() = rivalFinderOf(scoreBook, settings);
    auto game = std::make_unique<CGame>(static_cast<uint32_t>(ComboBoxRes->currentIndex()), CheckBoxFscr->isChecked(),
                                        music.c_str());
    rideGhostFinder() = TGhostFinder();
    rideRivalFinder() = TRivalFinder();
    const bool ghostOn = game->options.ghost;
    // The ride's line in its song's history and, when it was the best on record, its ghost.
    auto keepTheRide = [&](const TRideStored& stored) {
        keepRide(scoreBook, settings, stored, game->getScore(), game->recording, game->stats,
                 static_cast<int64_t>(std::time(nullptr)));
    };
    const TRideEnd end = game->rideEnd();
    const std::string engineError = end == TRideEnd::EngineUnavailable ? platformLibraryError() : std::string();
    const int32_t score = game->getScore();

    // A signal during the ride (a shutdown, a logout, Ctrl+C) ended it: what was earned is kept
    // as after any ride, and no box waits for a player who has gone.
    if (platformEndRequested()) {
        TRideStored stored;
        if (end == TRideEnd::Ridden && !scoreBook.storeRide(music, score, game->musicIdentity, nullptr, &stored))
            std::fprintf(stderr, "Sonorail: your score of %d could not be saved in %s: %s\n", score,
                         settings.writePath().c_str(), std::strerror(errno));
        if (end == TRideEnd::Ridden) keepTheRide(stored);
        game.reset();
        endBySignal();
        return;
    }

    // Stopped on the loading frame: the player chose it, so no failure to explain, and no score.
    if (end == TRideEnd::AnalysisCancelled) {
        messageBox(QMessageBox::Information, "Sonorail",
                   "The ride was cancelled while the music was being analysed.\n\nNo score was stored.");
        return;
    }
    // A ride that never ran is no result: say what failed and keep the stored score.
    if (end != TRideEnd::Ridden) {
        QString message;
        if (end == TRideEnd::EngineUnavailable) {
            message = "The ride could not start: the game engine could not be loaded.\n\n" +
                      text(programFolder + kEngineLibraryPath);
            if (!engineError.empty()) message += "\n" + text(engineError);
        } else if (end == TRideEnd::WindowUnavailable) {
            message = "The ride could not start: the game engine could not open its window.\n\nThe engine's log in " +
                      text(programFolder) + " tells why.";
        } else {
            // The audio library's reason, as the engine's log has it too.
            const std::string& why = game->musicFailure;
            message = "The ride could not start: the music could not be played.\n\n" + path;
            if (!why.empty()) message += "\n\nWhy: " + QString::fromStdString(why) + ".";
            message += "\n\nThe engine's log in " + text(platformPlayerFolder(programFolder)) +
                       (why.empty() ? " tells why." : " tells more.");
        }
        message += "\n\nNo score was stored.";
        std::fprintf(stderr, "Sonorail: %s\n", bytes(message).c_str());
        messageBox(QMessageBox::Critical, "Sonorail", message);
        return;
    }

    // Stored before the box shows: a launcher killed, logged out or losing power while the box
    // waits for its OK still keeps what the player earned.
    int32_t best = score;
    TRideStored stored;
    const bool saved = scoreBook.storeRide(music, score, game->musicIdentity, &best, &stored);
    const int notSavedBecause = errno;
    keepTheRide(stored);
    // With the ghost on, a ride that beat the song's best says so under the score.
    QString result = QString("Your score is:%1").arg(score);
    if (const std::string line = ghostOn ? newBestLine(stored, score) : std::string(); !line.empty())
        result += "\n" + QString::fromStdString(line);
    messageBox(QMessageBox::Information, "You WIN!!!", result);
    showBestScore(best);
    browser->showRideBest(music, best);
    if (!saved) {
        const QString reason = QString::fromLocal8Bit(std::strerror(notSavedBecause));
        messageBox(QMessageBox::Warning, "Sonorail",
                   "Your score could not be saved in " + text(settings.writePath()) + ":\n" + reason);
    }
    game.reset();
}

void TMainForm::FileListBoxChange() {
    const std::string path = selectedFile();
    showBestScore(path.empty() ? kNeverRidden : scoreBook.bestScore(path));
    ButtonScores->setEnabled(!path.empty());
}

void TMainForm::FormActivate() {
    const int32_t res = settings.readSystemInt("res", 2);
    ComboBoxRes->setCurrentIndex(res >= 0 && res < ComboBoxRes->count() ? res : -1);
    CheckBoxFscr->setChecked(settings.readSystemInt("fscr", 1) == 1);
    TrackBarMusic->setValue(storedVolume(settings, "music_volume"));
    TrackBarEffects->setValue(storedVolume(settings, "effects_volume"));
    const TRideOptions options = storedRideOptions(settings);
    CheckBoxStarShapes->setChecked(options.starShapes);
    CheckBoxColourBlind->setChecked(options.colourBlindPalette);
    CheckBoxCalmVisuals->setChecked(options.calmVisuals);
    CheckBoxGhost->setChecked(options.ghost);
    setLevel(options.level);
    rideControls = options.controls;
    showHelp();
    setDrive(text(settings.readSystemString("last_drive", "C")));

    const std::string folder = settings.readSystemString("last_dir", "");
    if (!folder.empty()) {
        setFolder(nearestExistingFolder(folder));
    } else if (QFileInfo(musicFolder()).isDir()) {
        setDirectory(musicFolder());  // first start: the bundled demo song is right there
    }

    // A file since moved or deleted is skipped quietly; the folder above still applies.
    const std::string file = settings.readSystemString("last_file", "");
    if (!file.empty()) {
        selectFile(file);
    } else {
        // Nothing chosen yet and the bundled music in view: the demo song (or, where it has been
        // taken away, the first song there) is chosen, so that a new player's first Start rides.
        std::error_code error;
        if (std::filesystem::equivalent(browser->folder(), programFolder + "music", error))
            browser->selectListedOrFirst(kDemoSongName);
    }
}

void TMainForm::FormClose() {
    std::vector<std::pair<const char*, std::string>> entries = {
        {"res", std::to_string(ComboBoxRes->currentIndex())},
        {"fscr", CheckBoxFscr->isChecked() ? "1" : "0"},
        {"last_drive", bytes(browser->drive())},
        {"last_dir", browser->folder()},
        {"last_file", selectedFile()},
        {"music_volume", std::to_string(TrackBarMusic->value())},
        {"effects_volume", std::to_string(TrackBarEffects->value())},
    };
    for (auto& entry : rideOptionEntries(chosenRideOptions())) {
        // A player who never chose a level keeps a Settings.ini without one, as before levels
        // came; one chosen once is written from then on, Standard too.
        if (std::strcmp(entry.first, "level") == 0 && chosenRideOptions().level == TRideLevel::Standard &&
            settings.readSystemString("level", "\n") == "\n")
            continue;
        entries.push_back(std::move(entry));
    }
    // One line for whatever was not saved; the reason is the first failure's.
    std::string unsaved;
    int reason = 0;
    for (const auto& [key, value] : entries) {
        if (settings.writeSystem(key, value)) continue;
        if (unsaved.empty()) reason = errno;
        unsaved += (unsaved.empty() ? "\"" : ", \"") + std::string(key) + "\"";
    }
    if (!unsaved.empty())
        std::fprintf(stderr, "Sonorail: %s could not be saved in %s: %s\n", unsaved.c_str(),
                     settings.writePath().c_str(), std::strerror(reason));
}

void TMainForm::ButtonKeysClick() {
    TControlsDialog dialog(rideControls, messageBox, this);
    if (dialog.exec() == QDialog::Accepted) {
        rideControls = dialog.controls();
        showHelp();
    }
}

void TMainForm::ButtonScoresClick() {
    const std::string path = selectedFile();
    if (path.empty()) return;
    // The song as the label finds it, without decoding: a renamed or moved file shows its song's
    // rides; a file never ridden (or whose song is unknown) has none.
    const std::string songId = scoreBook.songIdOfFile(path);
    TLevelRides history;
    for (TRideLevel level : kRideLevels)
        history[static_cast<size_t>(level)] = CScoreBook(settings, level).rides(songId);
    if (scores) scores->close();
    // Its rides can be sent from there, and the friends' raced.
    TScoresSource source{&settings, songId, QFileInfo(selectedPath()).completeBaseName(), dialogs()};
    auto* window = new TScoresWindow(QFileInfo(selectedPath()).fileName(), std::move(history), chosenLevel(),
                                     std::move(source), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Shown, not run in a loop of its own: the launcher waits for it all the same, and a signal
    // to end or a test finds the program's loop as it is.
    window->setWindowModality(Qt::WindowModal);
    window->resize(window->sizeHint().expandedTo(QSize(560, 300)));
    scores = window;
    window->show();
}

void TMainForm::showHelp() {
    LabelHelp->setText(QString::fromLatin1(rideHelpText(chosenRideOptions())));
    // Longer key names and the palette's colour names wrap to more rows. The label grows down
    // to the bottom of the part of the page the window shows, then to its right edge, and only
    // then takes a smaller size of its font, so every row shows whole and the window keeps its
    // size; it never shrinks below its place. The five lines as they always were fit as placed.
    if (helpPlace.isNull()) helpPlace = LabelHelp->geometry(), helpFont = LabelHelp->font();
    const QWidget* page = LabelHelp->parentWidget();
    const QRect shown = page->rect() & QRect(page->mapFrom(this, QPoint(0, 0)), size());
    const int room = shown.bottom() - 2 - helpPlace.y();
    QRect place = helpPlace;
    QFont font = helpFont;
    LabelHelp->setFont(font);
    if (LabelHelp->heightForWidth(place.width()) > room) place.setRight(std::max(place.right(), shown.right() - 3));
    while (LabelHelp->heightForWidth(place.width()) > room && font.pixelSize() > 10) {
        font.setPixelSize(font.pixelSize() - 1);
        LabelHelp->setFont(font);
    }
    place.setHeight(std::max(helpPlace.height(), LabelHelp->heightForWidth(place.width())));
    LabelHelp->setGeometry(place);
}

TRideOptions TMainForm::chosenRideOptions() const {
    TRideOptions options;
    options.starShapes = CheckBoxStarShapes->isChecked();
    options.colourBlindPalette = CheckBoxColourBlind->isChecked();
    options.calmVisuals = CheckBoxCalmVisuals->isChecked();
    options.ghost = CheckBoxGhost->isChecked();
    options.level = chosenLevel();
    options.controls = rideControls;
    return options;
}

TRideLevel TMainForm::chosenLevel() const {
    const QVariant level = ComboBoxLevel->currentData();
    for (TRideLevel each : kRideLevels)
        if (level == QVariant(static_cast<int>(each))) return each;
    return TRideLevel::Standard;
}

void TMainForm::setLevel(TRideLevel level) {
    ComboBoxLevel->setCurrentIndex(ComboBoxLevel->findData(static_cast<int>(level)));
}

void TMainForm::ComboBoxLevelChange() {
    const QString help = ComboBoxLevel->currentData(Qt::ToolTipRole).toString();
    LabelLevelHelp->setText(help);
    ComboBoxLevel->setToolTip(ComboBoxLevel->currentText() + ": " + help);
    // Scores of one level compare with each other only: the label and the list show the
    // level's bests at once, and the next ride stores, races and counts at it.
    scoreBook.setLevel(chosenLevel());
    FileListBoxChange();
    browser->showBests();
    // The list's scores are the level's too; its tip says which, away from Standard.
    FileListBox->setToolTip(chosenLevel() == TRideLevel::Standard
                                ? QString()
                                : QString("Best scores at %1").arg(QString::fromLatin1(rideLevelName(chosenLevel()))));
}

std::string TMainForm::selectedFile() const { return browser->selectedFile(); }

QString TMainForm::selectedPath() const { return text(selectedFile()); }

const std::string& TMainForm::folder() const { return browser->folder(); }

QString TMainForm::directory() const { return text(browser->folder()); }

QString TMainForm::drive() const { return browser->drive(); }

void TMainForm::setDrive(const QString& rootPath) { browser->setDrive(rootPath); }

void TMainForm::setDirectory(const QString& path) { setFolder(bytes(path)); }

void TMainForm::setFolder(const std::string& path) { browser->setFolder(path); }

bool TMainForm::setFileName(const QString& path) { return selectFile(bytes(path)); }

bool TMainForm::selectFile(const std::string& path) { return browser->selectFile(path); }

TPlayerDialogs TMainForm::dialogs() {
    return {[this](QMessageBox::Icon icon, const QString& caption, const QString& message) {
                messageBox(icon, caption, message);
            },
            [this](const QString& caption, const QString& label, const QString& offered) {
                return textInput(caption, label, offered);
            },
            [this](TFileDialogKind kind, const QString& caption, const QString& offered, const QString& filter) {
                return fileDialog(kind, caption, offered, filter);
            }};
}

bool TMainForm::openRide(const std::string& path) {
    const QString rideName = fileNameOf(path);
    auto refuse = [&](QMessageBox::Icon icon, const QString& message) {
        std::fprintf(stderr, "Sonorail: %s\n", bytes(message).c_str());
        messageBox(icon, "Sonorail", message);
        return false;
    };
    std::string why;
    const std::optional<TSentRide> ride = readRideFile(path, &why);
    if (!ride)
        return refuse(QMessageBox::Warning,
                      "Can't open the ride " + rideName + ": " + QString::fromStdString(why) + ".");
    const QString level = QString::fromLatin1(rideLevelName(ride->level));
    const CScoreBook book(settings, ride->level);
    std::string songId = book.songIdOfMusic({ride->songPrint, ride->songSeconds});
    std::string music;
    if (!songId.empty()) {
        music = book.songPath(songId);
    } else {
        // A song the player has never ridden: its file, in any format, picked and heard out.
        messageBox(QMessageBox::Information, "Sonorail",
                   QString::fromStdString(ride->riderName) + "'s ride in " + rideName +
                       " is of a song you have not ridden yet.\n\nPlease pick its music file: any copy of the song "
                       "will do, in any format.");
        const QString picked = fileDialog(TFileDialogKind::Open, "The music of " + rideName, directory(),
                                          "Music (" + musicFileMasks().join(' ') + ");;All files (*)");
        if (picked.isEmpty()) return false;
        music = bytes(picked);
        const QString musicName = fileNameOf(music);
        std::optional<TMusicIdentity> identity;
        {
            QProgressDialog progress("Listening to " + musicName + "...", "Cancel", 0, 1000, this);
            progress.setWindowTitle("Sonorail");
            progress.setWindowModality(Qt::WindowModal);
            progress.setMinimumDuration(500);  // a short file is told before a window would flash
            QApplication::setOverrideCursor(Qt::WaitCursor);
            struct Restore {
                ~Restore() { QApplication::restoreOverrideCursor(); }
            } restore;
            identity = identifyMusic(
                music,
                [&progress](float fraction) {
                    if (fraction >= 0.0f) progress.setValue(static_cast<int>(fraction * 1000.0f));
                    QCoreApplication::processEvents();
                    return !progress.wasCanceled();
                },
                &why);
        }
        if (!identity) {
            if (why.empty()) return false;  // the player stopped it
            return refuse(QMessageBox::Warning,
                          "Can't tell what music " + musicName + " holds: " + QString::fromStdString(why) + ".");
        }
        if (!sameSong(songPrintOf(ride->songPrint), ride->songSeconds, songPrintOf(identity->fingerprint),
                      identity->seconds))
            return refuse(QMessageBox::Warning, musicName + " is not the song this ride was ridden on.");
        songId = recordSongOfFriendsRide(book, settings, music, *identity);
        if (songId.empty())
            return refuse(QMessageBox::Warning, "Can't keep the song of the ride " + rideName + " in " +
                                                    text(book.songsPath()) + ": " +
                                                    QString::fromLocal8Bit(std::strerror(errno)) + ".");
    }
    if (!storeFriendRide(settings, songId, *ride, &why))
        return refuse(QMessageBox::Warning,
                      "Can't keep the ride " + rideName + ": " + QString::fromStdString(why) + ".");

    // The song chosen where it can be, at the ride's level: Start races it.
    struct stat info {};
    const bool musicThere = !music.empty() && stat(music.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (musicThere) browser->openPath(music);
    setLevel(ride->level);
    const QString song = musicThere ? fileNameOf(music) : QString("this song");
    QString message = QString::fromStdString(ride->riderName) + "'s ride of " + song + " (" +
                      QLocale().toString(ride->score) + ", " + level + ") is ready: your next ride of this song at " +
                      level + " races it.";
    if (!musicThere) message += "\n\nIts file is no longer where you last rode it: choose any copy of the song.";
    messageBox(QMessageBox::Information, "Sonorail", message);
    return true;
}

bool TMainForm::openPath(const std::string& path) {
    if (isRideFile(path)) return openRide(path);
    const TOpenedPath opened = browser->openPath(path);
    if (opened == TOpenedPath::Missing || opened == TOpenedPath::NotAFile) {
        const QString message = (opened == TOpenedPath::NotAFile ? "This is not a music file:\n\n"
                                                                 : "The music file was not found:\n\n") +
                                text(path);
        std::fprintf(stderr, "Sonorail: %s\n", bytes(message).c_str());
        messageBox(QMessageBox::Warning, "Sonorail", message);
        return false;
    }
    return opened != TOpenedPath::NotListed;
}

bool TMainForm::openPath(const QString& path) { return openPath(bytes(path)); }

void TMainForm::openFromCommandLine(const std::string& path) {
    guarded([this, &path] {
        struct stat info {};
        // A friend's ride is only opened: the player sees which song it is and what it races.
        if (isRideFile(path)) {
            openPath(path);
            return;
        }
        if (openPath(path) && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ButtonStartClick();
    });
}

void TMainForm::openFromCommandLine(const QString& path) { openFromCommandLine(bytes(path)); }

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppablePath(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QString path = droppablePath(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    guarded([this, &path] { openPath(path); });
}

void TMainForm::showBestScore(int32_t best) {
    // Away from Standard the label says whose best it is: each level has its own.
    const TRideLevel level = chosenLevel();
    const QString what = level == TRideLevel::Standard
                             ? QString("Best Score")
                             : QString("Best Score (%1)").arg(QString::fromLatin1(rideLevelName(level)));
    LabelScore->setText(best == kNeverRidden ? what + ": Never Played" : QString("%1: %2").arg(what).arg(best));
    if (scoreLabelPlace.isNull()) scoreLabelPlace = LabelScore->geometry(), scoreLabelFont = LabelScore->font();
    LabelScore->setFont(scoreLabelFont);
    if (level == TRideLevel::Standard) {
        LabelScore->setGeometry(scoreLabelPlace);
        return;
    }
    // Wider to the window's edge, and where that is not enough, a smaller size of its font.
    const int room = width() - LabelScore->parentWidget()->mapTo(this, scoreLabelPlace.topLeft()).x() - 3;
    QFont font = scoreLabelFont;
    while (QFontMetrics(font).horizontalAdvance(LabelScore->text()) > room && font.pixelSize() > 9)
        font.setPixelSize(font.pixelSize() - 1);
    LabelScore->setFont(font);
    const int needed = QFontMetrics(font).horizontalAdvance(LabelScore->text()) + 2;
    LabelScore->setGeometry(scoreLabelPlace.x(), scoreLabelPlace.y(),
                            std::clamp(needed, scoreLabelPlace.width(), std::max(room, scoreLabelPlace.width())),
                            scoreLabelPlace.height());
}

QString TMainForm::musicFolder() const { return text(programFolder) + "music"; }
