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
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <QTreeView>

#include <sys/stat.h>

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
#include "launcher/ControlsDialog.h"
#include "launcher/FolderListing.h"
#include "launcher/FolderModel.h"
#include "game/RideVolume.h"
#include "launcher/MusicFiles.h"
#include "launcher/StoredOptions.h"
#include "launcher/Volumes.h"
#include "platform/DynamicLibrary.h"
#include "platform/FloatingPoint.h"
#include "platform/PlayerFiles.h"

namespace {



// Paths leave the launcher as the bytes the file system uses.
std::string bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString text(const std::string& path) { return displayText(path); }

bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// An absolute path without "." or ".." steps or a trailing slash, its bytes untouched.
std::string cleanFolderPath(const std::string& path) {
    std::error_code error;
    std::string clean = std::filesystem::absolute(path, error).lexically_normal().string();
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    return clean;
}

std::string parentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The deepest folder of path that still exists, so that a stored folder that has gone (a
// renamed album, an unplugged stick) opens its nearest surviving parent.
std::string nearestExistingFolder(const std::string& path) {
    std::string folder = cleanFolderPath(path);
    while (!isFolder(folder) && folder != "/") folder = parentFolder(folder);
    return folder;
}

// The volume a folder is on. The volume list speaks Qt text, so a folder whose path is not
// UTF-8 asks by its nearest parent that is: a mount point with such a name is not worth more.
QString volumeOfFolder(const std::string& path) {
    std::string folder = path;
    while (folder != "/" && bytes(text(folder)) != folder) folder = parentFolder(folder);
    return volumeRootOf(text(folder));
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
    connect(ButtonKeys, &QPushButton::clicked, this, [this] { guarded([this] { ButtonKeysClick(); }); });
    connect(FileListBox, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { guarded([this] { ButtonStartClick(); }); });
    connect(FileListBox, &QListWidget::itemSelectionChanged, this, [this] { guarded([this] { FileListBoxChange(); }); });
    connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid()) return;
                const std::string folder = folderModel->folderPath(current);
                if (folder != currentFolder) guarded([this, folder] { setFolder(folder); });
            });
    // Rows that come or go above the current folder move it, so scroll to it again.
    auto onTheWay = [this](const QModelIndex& parent) {
        const std::string folder = folderModel->folderPath(parent);
        return !folder.empty() && (currentFolder == folder || currentFolder.rfind(childPath(folder, ""), 0) == 0);
    };
    connect(folderModel, &TFolderModel::rowsInserted, this, [this, onTheWay](const QModelIndex& parent) {
        if (onTheWay(parent)) scrollToDirectory->start();
    });
    connect(folderModel, &TFolderModel::rowsRemoved, this, [this, onTheWay](const QModelIndex& parent) {
        if (onTheWay(parent)) scrollToDirectory->start();
    });
    // A folder opened again is read again, so that folders made since show up.
    connect(DirectoryListBox, &QTreeView::expanded, folderModel, &TFolderModel::refresh);
    // Scrolling waits for the list to have its size and rows, which it lacks while the window
    // is being shown.
    scrollToDirectory->setSingleShot(true);
    scrollToDirectory->setInterval(0);
    connect(scrollToDirectory, &QTimer::timeout, this, [this] { scrollToCurrentFolder(); });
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

    const std::string music = selectedFile();
    rideVolume() = {static_cast<uint32_t>(TrackBarMusic->value()), static_cast<uint32_t>(TrackBarEffects->value())};
    rideOptions() = chosenRideOptions();
    auto game = std::make_unique<CGame>(static_cast<uint32_t>(ComboBoxRes->currentIndex()), CheckBoxFscr->isChecked(),
                                        music.c_str());
    const TRideEnd end = game->rideEnd();
    const std::string engineError = end == TRideEnd::EngineUnavailable ? platformLibraryError() : std::string();
    const int32_t score = game->getScore();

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
            message = "The ride could not start: the music could not be played.\n\n" + path +
                      "\n\nThe engine's log in " + text(platformPlayerFolder(programFolder)) + " tells why.";
        }
        message += "\n\nNo score was stored.";
        std::fprintf(stderr, "Sonorail: %s\n", bytes(message).c_str());
        messageBox(QMessageBox::Critical, "Sonorail", message);
        return;
    }

    // Stored before the box shows: a launcher killed, logged out or losing power while the box
    // waits for its OK still keeps what the player earned.
    const int32_t stored = settings.scoreLookup(music);
    const bool saved = settings.scoreStore(music, score);
    const int notSavedBecause = errno;
    messageBox(QMessageBox::Information, "You WIN!!!", QString("Your score is:%1").arg(score));
    showBestScore(stored == kNeverRidden ? score : std::max(stored, score));
    if (!saved) {
        const QString reason = QString::fromLocal8Bit(std::strerror(notSavedBecause));
        messageBox(QMessageBox::Warning, "Sonorail",
                   "Your score could not be saved in " + text(settings.writePath()) + ":\n" + reason);
    }
    game.reset();
}

void TMainForm::FileListBoxChange() {
    const std::string path = selectedFile();
    showBestScore(path.empty() ? kNeverRidden : settings.scoreLookup(path));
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
    rideControls = options.controls;
    setDrive(text(settings.readSystemString("last_drive", "C")));

    const std::string folder = settings.readSystemString("last_dir", "");
    if (!folder.empty()) {
        setFolder(nearestExistingFolder(folder));
    } else if (QFileInfo(musicFolder()).isDir()) {
        setDirectory(musicFolder());  // first start: the bundled demo song is right there
    }

    // A file since moved or deleted is skipped quietly; the folder above still applies.
    const std::string file = settings.readSystemString("last_file", "");
    if (!file.empty()) selectFile(file);
}

void TMainForm::FormClose() {
    std::vector<std::pair<const char*, std::string>> entries = {
        {"res", std::to_string(ComboBoxRes->currentIndex())},
        {"fscr", CheckBoxFscr->isChecked() ? "1" : "0"},
        {"last_drive", bytes(currentVolume)},
        {"last_dir", currentFolder},
        {"last_file", selectedFile()},
        {"music_volume", std::to_string(TrackBarMusic->value())},
        {"effects_volume", std::to_string(TrackBarEffects->value())},
    };
    for (auto& entry : rideOptionEntries(chosenRideOptions())) entries.push_back(std::move(entry));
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
    if (dialog.exec() == QDialog::Accepted) rideControls = dialog.controls();
}

TRideOptions TMainForm::chosenRideOptions() const {
    TRideOptions options;
    options.starShapes = CheckBoxStarShapes->isChecked();
    options.colourBlindPalette = CheckBoxColourBlind->isChecked();
    options.calmVisuals = CheckBoxCalmVisuals->isChecked();
    options.controls = rideControls;
    return options;
}

std::string TMainForm::selectedFile() const {
    const QList<QListWidgetItem*> selected = FileListBox->selectedItems();
    if (selected.isEmpty()) return {};
    return childPath(currentFolder, selected.first()->data(Qt::UserRole).toByteArray().toStdString());
}

QString TMainForm::selectedPath() const { return text(selectedFile()); }

QString TMainForm::directory() const { return text(currentFolder); }

void TMainForm::setDrive(const QString& rootPath) {
    // A value that names no mounted volume (such as the Windows default "C", or a stick that has
    // been unplugged) means the root volume.
    QString root = QStringLiteral("/");
    for (const TVolume& volume : mountedVolumes())
        if (volume.rootPath == rootPath) root = volume.rootPath;
    if (root != currentVolume) setDirectory(root);
}

void TMainForm::setDirectory(const QString& path) { setFolder(bytes(path)); }

void TMainForm::setFolder(const std::string& path) {
    const std::string folder = cleanFolderPath(path);
    if (!isFolder(folder)) return;

    const QString volume = volumeOfFolder(folder);
    if (volume != currentVolume) {
        currentVolume = volume;
        int item = DriveComboBox->findData(volume);
        if (item < 0) {  // a volume the list leaves out, reached through a folder on it
            DriveComboBox->addItem(volume, volume);
            item = DriveComboBox->count() - 1;
        }
        DriveComboBox->setCurrentIndex(item);
        DirectoryListBox->setRootIndex(folderModel->folderIndex(cleanFolderPath(bytes(volume))));
    }

    currentFolder = folder;
    revealDirectory();
    fillFileList();
}

void TMainForm::revealDirectory() {
    const QModelIndex index = folderModel->folderIndex(currentFolder);
    // Choosing a folder shows the folders made in it since it was last read.
    folderModel->refresh(index);
    if (currentFolder == cleanFolderPath(bytes(currentVolume)) || !index.isValid()) {
        DirectoryListBox->setCurrentIndex(QModelIndex());
        return;
    }
    for (QModelIndex above = index.parent(); above.isValid() && above != DirectoryListBox->rootIndex();
         above = above.parent())
        DirectoryListBox->expand(above);
    DirectoryListBox->setCurrentIndex(index);
    scrollToDirectory->start();
}

void TMainForm::scrollToCurrentFolder() {
    const QModelIndex index = DirectoryListBox->currentIndex();
    if (!index.isValid()) return;
    DirectoryListBox->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // The tree shows its left edge, like any tree, unless the current folder's row is indented
    // so deep that its name would end out of sight: then it scrolls sideways just far enough,
    // but never past the row's own start (its arrow).
    QScrollBar* sideways = DirectoryListBox->horizontalScrollBar();
    const int start = DirectoryListBox->visualRect(index).left() + sideways->value();
    const int end = start + DirectoryListBox->sizeHintForIndex(index).width();
    const int arrow = start - DirectoryListBox->indentation();
    sideways->setValue(std::max(0, std::min(end - DirectoryListBox->viewport()->width(), arrow)));
}

bool TMainForm::setFileName(const QString& path) { return selectFile(bytes(path)); }

bool TMainForm::selectFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const std::string file = cleanFolderPath(path);
    const size_t slash = file.rfind('/');
    setFolder(parentFolder(file));
    const std::string name = file.substr(slash + 1);
    for (int row = 0; row < FileListBox->count(); ++row) {
        QListWidgetItem* item = FileListBox->item(row);
        if (item->data(Qt::UserRole).toByteArray().toStdString() != name) continue;
        FileListBox->setCurrentItem(item);
        FileListBox->scrollToItem(item);
        return true;
    }
    return false;
}

bool TMainForm::openPath(const std::string& path) {
    struct stat info {};
    const bool found = stat(path.c_str(), &info) == 0;
    if (found && S_ISDIR(info.st_mode)) {
        setFolder(path);
        return true;
    }
    if (!found || !S_ISREG(info.st_mode)) {
        const QString message =
            (found ? "This is not a music file:\n\n" : "The music file was not found:\n\n") + text(path);
        std::fprintf(stderr, "Sonorail: %s\n", bytes(message).c_str());
        messageBox(QMessageBox::Warning, "Sonorail", message);
        return false;
    }
    if (selectFile(path)) return true;
    pinnedFile = cleanFolderPath(path);
    fillFileList();
    return selectFile(path);
}

bool TMainForm::openPath(const QString& path) { return openPath(bytes(path)); }

void TMainForm::openFromCommandLine(const std::string& path) {
    guarded([this, &path] {
        struct stat info {};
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
        // Each row keeps its name's bytes: what is shown may have lost some.
        std::vector<QRegularExpression> masks;
        for (const QString& mask : musicFileMasks())
            masks.emplace_back(QRegularExpression::wildcardToRegularExpression(mask),
                               QRegularExpression::CaseInsensitiveOption);
        auto isMusic = [&masks](const QString& name) {
            return std::any_of(masks.begin(), masks.end(),
                               [&name](const QRegularExpression& mask) { return mask.match(name).hasMatch(); });
        };
        std::vector<std::pair<QString, std::string>> files;
        for (TFolderEntry& entry : listFolder(currentFolder)) {
            const QString shown = text(entry.name);
            if (!entry.isFolder && isMusic(shown)) files.emplace_back(shown, std::move(entry.name));
        }
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
            const int compared = a.first.compare(b.first, Qt::CaseInsensitive);
            return compared != 0 ? compared < 0 : a.second < b.second;
        });
        // A file opened by name is listed in its folder whatever the masks say.
        if (!pinnedFile.empty() && parentFolder(pinnedFile) == currentFolder) {
            std::string name = pinnedFile.substr(pinnedFile.rfind('/') + 1);
            if (std::none_of(files.begin(), files.end(), [&name](const auto& file) { return file.second == name; }))
                files.emplace_back(text(name), std::move(name));
        }
        for (const auto& [shown, name] : files) {
            auto* item = new QListWidgetItem(shown, FileListBox);
            item->setData(Qt::UserRole, QByteArray::fromStdString(name));
        }
    }
    if (hadSelection) FileListBoxChange();
}

void TMainForm::showBestScore(int32_t best) {
    LabelScore->setText(best == kNeverRidden ? QString("Best Score: Never Played") : QString("Best Score: %1").arg(best));
}

QString TMainForm::musicFolder() const { return text(programFolder) + "music"; }
