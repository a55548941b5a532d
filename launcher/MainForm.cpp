#include "launcher/MainForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

#include "game/EngineLoader.h"
#include "game/Game.h"
#include "game/RideVolume.h"
#include "launcher/MusicFiles.h"
#include "launcher/Volumes.h"
#include "platform/DynamicLibrary.h"
#include "platform/FloatingPoint.h"
#include "platform/PlayerFiles.h"

namespace {

constexpr int32_t kNeverRidden = -1;

// Paths leave the launcher as the bytes the file system uses.
std::string bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString text(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The deepest folder of path that still exists, so that a stored folder that has gone (a
// renamed album, an unplugged stick) opens its nearest surviving parent.
QString nearestExistingFolder(const QString& path) {
    QString folder = QDir::cleanPath(QDir(path).absolutePath());
    while (!QFileInfo(folder).isDir() && folder != "/") {
        int slash = folder.lastIndexOf('/');
        folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
    }
    return folder;
}

// A stored volume: a number is held to 0..100; anything else (a slip of the keyboard, an empty
// value) is the full volume, since a game gone silent would look broken rather than set.
int storedVolume(const CSettingsFile& settings, const char* key) {
    const std::string stored = settings.readSystemString(key, "");
    const size_t first = !stored.empty() && (stored[0] == '+' || stored[0] == '-') ? 1 : 0;
    if (first >= stored.size() || std::isdigit(static_cast<unsigned char>(stored[first])) == 0) return 100;
    return std::clamp(settings.readSystemInt(key, 100), 0, 100);
}

// The first local file or folder of a drag that the launcher can open: a folder, or a file the
// list would show.
QString droppablePath(const QMimeData* data) {
    if (data == nullptr) return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QFileInfo dropped(url.toLocalFile());
        if (dropped.isDir() || (dropped.isFile() && QDir::match(musicFileMasks(), dropped.fileName())))
            return dropped.absoluteFilePath();
    }
    return {};
}

}  // namespace

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (address.scheme() == "https" || address.scheme() == "http") QDesktopServices::openUrl(address);
}

TMainForm::TMainForm(std::string folder, QWidget* parent)
    : QWidget(parent), programFolder(std::move(folder)), settings(programFolder), scrollToDirectory(new QTimer(this)) {
    messageBox = [this](QMessageBox::Icon icon, const QString& caption, const QString& message) {
        QMessageBox box(icon, caption, message, QMessageBox::Ok, this);
        box.exec();
    };
    buildForm();
    fillDriveList();
    setDirectory(QDir::currentPath());
    connectHandlers();
    if (QScreen* display = screen()) move(display->availableGeometry().center() - rect().center());

    // From here on a floating-point fault anywhere on this thread (the game, the engine, the
    // audio library, the GL driver) gives an infinity or a NaN instead of a trap.
    platformMaskFloatingPointExceptions();
}

void TMainForm::connectHandlers() {
    connect(ButtonStart, &QPushButton::clicked, this, [this] { guarded([this] { ButtonStartClick(); }); });
    connect(FileListBox, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { guarded([this] { ButtonStartClick(); }); });
    connect(FileListBox, &QListWidget::itemSelectionChanged, this, [this] { guarded([this] { FileListBoxChange(); }); });
    connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid()) return;
                QString folder = directoryModel->filePath(current);
                if (folder != currentDirectory) guarded([this, folder] { setDirectory(folder); });
            });
    // The folder model reads folders in the background. Once the ones on the way to the current
    // folder are in, open the tree down to it; rows that arrive above it move it, so scroll again.
    auto onTheWay = [this](const QString& folder) {
        return currentDirectory == folder || currentDirectory.startsWith(folder.endsWith('/') ? folder : folder + '/');
    };
    connect(directoryModel, &QFileSystemModel::directoryLoaded, this, [this, onTheWay](const QString& loaded) {
        if (onTheWay(loaded)) revealDirectory();
    });
    connect(directoryModel, &QFileSystemModel::rowsInserted, this, [this, onTheWay](const QModelIndex& parent) {
        if (onTheWay(directoryModel->filePath(parent))) scrollToDirectory->start();
    });
    connect(directoryModel, &QFileSystemModel::layoutChanged, scrollToDirectory, qOverload<>(&QTimer::start));
    // Scrolling waits for the list to have its size and rows, which it lacks while the window
    // is being shown.
    scrollToDirectory->setSingleShot(true);
    scrollToDirectory->setInterval(0);
    connect(scrollToDirectory, &QTimer::timeout, this, [this] {
        const QModelIndex index = DirectoryListBox->currentIndex();
        if (!index.isValid()) return;
        DirectoryListBox->scrollTo(index, QAbstractItemView::PositionAtCenter);
    });
    connect(DriveComboBox, &QComboBox::activated, this,
            [this](int index) { guarded([this, index] { setDrive(DriveComboBox->itemData(index).toString()); }); });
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
    // The stored choices are applied when the window first appears. Coming back after a ride
    // keeps what the player has chosen since, unsaved or not.
    if (!settingsApplied && !event->spontaneous()) {
        settingsApplied = true;
        guarded([this] { FormActivate(); });
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    guarded([this] { FormClose(); });
    event->accept();
}

void TMainForm::ButtonStartClick() {
    const QString path = selectedPath();
    if (path.isEmpty()) {
        messageBox(QMessageBox::NoIcon, "Ooooops...", "Please select music file before start playing the game.");
        return;
    }

    hide();
    // Shows the launcher again however the ride ends, even by an exception.
    struct ComeBack {
        TMainForm* form;
        ~ComeBack() { form->show(); }
    } comeBack{this};

    // The engine library and the resource pack are found relative to the program's folder.
    std::error_code ignored;
    std::filesystem::current_path(programFolder, ignored);

    const std::string music = bytes(path);
    rideVolume() = {static_cast<uint32_t>(TrackBarMusic->value()), static_cast<uint32_t>(TrackBarEffects->value())};
    auto game = std::make_unique<CGame>(static_cast<uint32_t>(ComboBoxRes->currentIndex()), CheckBoxFscr->isChecked(),
                                        music.c_str());
    const TRideEnd end = game->rideEnd();
    const std::string engineError = end == TRideEnd::EngineUnavailable ? platformLibraryError() : std::string();
    const int32_t score = game->getScore();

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
            message = "The ride could not start: the music could not be played.\n\n" + path +
                      "\n\nThe engine's log in " + text(platformPlayerFolder(programFolder)) + " tells why.";
        }
        message += "\n\nNo score was stored.";
        std::fprintf(stderr, "Sonorail: %s\n", bytes(message).c_str());
        messageBox(QMessageBox::Critical, "Sonorail", message);
        return;
    }

    messageBox(QMessageBox::Information, "You WIN!!!", QString("Your score is:%1").arg(score));
    const int32_t stored = settings.scoreLookup(music);
    showBestScore(stored == kNeverRidden ? score : std::max(stored, score));
    if (!settings.scoreStore(music, score)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        messageBox(QMessageBox::Warning, "Sonorail",
                   "Your score could not be saved in " + text(settings.writePath()) + ":\n" + reason);
    }
    game.reset();
}

void TMainForm::FileListBoxChange() {
    const QString path = selectedPath();
    showBestScore(path.isEmpty() ? kNeverRidden : settings.scoreLookup(bytes(path)));
}

void TMainForm::FormActivate() {
    const int32_t res = settings.readSystemInt("res", 2);
    ComboBoxRes->setCurrentIndex(res >= 0 && res < ComboBoxRes->count() ? res : -1);
    CheckBoxFscr->setChecked(settings.readSystemInt("fscr", 1) == 1);
    TrackBarMusic->setValue(storedVolume(settings, "music_volume"));
    TrackBarEffects->setValue(storedVolume(settings, "effects_volume"));
    setDrive(text(settings.readSystemString("last_drive", "C")));

    const QString folder = text(settings.readSystemString("last_dir", ""));
    if (!folder.isEmpty()) {
        setDirectory(nearestExistingFolder(folder));
    } else if (QFileInfo(musicFolder()).isDir()) {
        setDirectory(musicFolder());  // first start: the bundled demo song is right there
    }

    // A file since moved or deleted is skipped quietly; the folder above still applies.
    const QString file = text(settings.readSystemString("last_file", ""));
    if (!file.isEmpty()) setFileName(file);
}

void TMainForm::FormClose() {
    const std::pair<const char*, std::string> entries[] = {
        {"res", std::to_string(ComboBoxRes->currentIndex())},
        {"fscr", CheckBoxFscr->isChecked() ? "1" : "0"},
        {"last_drive", bytes(currentVolume)},
        {"last_dir", bytes(currentDirectory)},
        {"last_file", bytes(selectedPath())},
        {"music_volume", std::to_string(TrackBarMusic->value())},
        {"effects_volume", std::to_string(TrackBarEffects->value())},
    };
    for (const auto& [key, value] : entries) {
        if (!settings.writeSystem(key, value))
            std::fprintf(stderr, "Sonorail: \"%s\" could not be saved in %s: %s\n", key, settings.writePath().c_str(),
                         std::strerror(errno));
    }
}

QString TMainForm::selectedPath() const {
    const QList<QListWidgetItem*> selected = FileListBox->selectedItems();
    if (selected.isEmpty()) return {};
    const QString name = selected.first()->text();
    return currentDirectory.endsWith('/') ? currentDirectory + name : currentDirectory + '/' + name;
}

void TMainForm::setDrive(const QString& rootPath) {
    // A value that names no mounted volume (such as the Windows default "C", or a stick that has
    // been unplugged) means the root volume.
    QString root = QStringLiteral("/");
    for (const TVolume& volume : mountedVolumes())
        if (volume.rootPath == rootPath) root = volume.rootPath;
    if (root != currentVolume) setDirectory(root);
}

void TMainForm::setDirectory(const QString& path) {
    const QString folder = QDir::cleanPath(QDir(path).absolutePath());
    if (!QFileInfo(folder).isDir()) return;

    const QString volume = volumeRootOf(folder);
    if (volume != currentVolume) {
        currentVolume = volume;
        int item = DriveComboBox->findData(volume);
        if (item < 0) {  // a volume the list leaves out, reached through a folder on it
            DriveComboBox->addItem(volume, volume);
            item = DriveComboBox->count() - 1;
        }
        DriveComboBox->setCurrentIndex(item);
        directoryModel->setRootPath(volume);
        DirectoryListBox->setRootIndex(directoryModel->index(volume));
    }

    currentDirectory = folder;
    revealDirectory();
    fillFileList();
}

void TMainForm::revealDirectory() {
    const QModelIndex index = directoryModel->index(currentDirectory);
    if (currentDirectory == currentVolume || !index.isValid()) {
        DirectoryListBox->setCurrentIndex(QModelIndex());
        return;
    }
    for (QModelIndex above = index.parent(); above.isValid() && above != DirectoryListBox->rootIndex();
         above = above.parent())
        DirectoryListBox->expand(above);
    DirectoryListBox->setCurrentIndex(index);
    scrollToDirectory->start();
}

bool TMainForm::setFileName(const QString& path) {
    const QFileInfo file(path);
    if (!file.isFile()) return false;
    setDirectory(file.absolutePath());
    const QList<QListWidgetItem*> found = FileListBox->findItems(file.fileName(), Qt::MatchExactly);
    if (found.isEmpty()) return false;
    FileListBox->setCurrentItem(found.first());
    FileListBox->scrollToItem(found.first());
    return true;
}

bool TMainForm::openPath(const QString& path) {
    const QFileInfo named(path);
    if (named.isDir()) {
        setDirectory(named.absoluteFilePath());
        return true;
    }
    if (!named.isFile()) {
        const QString message =
            (named.exists() ? "This is not a music file:\n\n" : "The music file was not found:\n\n") + path;
        std::fprintf(stderr, "Sonorail: %s\n", bytes(message).c_str());
        messageBox(QMessageBox::Warning, "Sonorail", message);
        return false;
    }
    if (setFileName(path)) return true;
    pinnedFile = named.absoluteFilePath();
    fillFileList();
    return setFileName(path);
}

void TMainForm::openFromCommandLine(const QString& path) {
    guarded([this, &path] {
        if (openPath(path) && QFileInfo(path).isFile()) ButtonStartClick();
    });
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppablePath(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QString path = droppablePath(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    guarded([this, &path] { openPath(path); });
}

void TMainForm::fillDriveList() {
    DriveComboBox->clear();
    for (const TVolume& volume : mountedVolumes()) {
        const QString shown = volume.label.isEmpty() ? volume.rootPath : volume.rootPath + "  [" + volume.label + "]";
        DriveComboBox->addItem(shown, volume.rootPath);
    }
}

void TMainForm::fillFileList() {
    const bool hadSelection = !FileListBox->selectedItems().isEmpty();
    {
        const QSignalBlocker quiet(FileListBox);
        FileListBox->clear();
        QDir folder(currentDirectory);
        folder.setNameFilters(musicFileMasks());
        folder.setFilter(QDir::Files | QDir::NoDotAndDotDot);  // masks match without regard to case
        folder.setSorting(QDir::Name | QDir::IgnoreCase);
        FileListBox->addItems(folder.entryList());
        const QFileInfo pinned(pinnedFile);
        if (!pinnedFile.isEmpty() && pinned.absolutePath() == currentDirectory &&
            FileListBox->findItems(pinned.fileName(), Qt::MatchExactly).isEmpty())
            FileListBox->addItem(pinned.fileName());
    }
    if (hadSelection) FileListBoxChange();
}

void TMainForm::showBestScore(int32_t best) {
    LabelScore->setText(best == kNeverRidden ? QString("Best Score: Never Played") : QString("Best Score: %1").arg(best));
}

QString TMainForm::musicFolder() const { return text(programFolder) + "music"; }
