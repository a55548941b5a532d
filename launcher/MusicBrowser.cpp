#include "launcher/MusicBrowser.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "launcher/FileScoreDelegate.h"
#include "launcher/FolderListing.h"
#include "launcher/FolderModel.h"
#include "launcher/MusicFiles.h"
#include "records/ScoreBook.h"
#include "launcher/Volumes.h"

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

// The volume a folder is on. The volume list speaks Qt text, so a folder whose path is not
// UTF-8 asks by its nearest parent that is: a mount point with such a name is not worth more.
QString volumeOfFolder(const std::string& path) {
    std::string folder = path;
    while (folder != "/" && bytes(text(folder)) != folder) folder = parentFolder(folder);
    return volumeRootOf(text(folder));
}

std::string rowName(const QListWidgetItem* item) { return item->data(kFileNameRole).toByteArray().toStdString(); }

}  // namespace

std::string nearestExistingFolder(const std::string& path) {
    std::string folder = cleanFolderPath(path);
    while (!isFolder(folder) && folder != "/") folder = parentFolder(folder);
    return folder;
}

CMusicBrowser::CMusicBrowser(QComboBox* driveList, QTreeView* folderTree, TFolderModel* model, QListWidget* fileList,
                             const CScoreBook& book, Guard guard, std::function<void()> lost, QObject* parent)
    : QObject(parent),
      drives(driveList),
      folders(folderTree),
      folderModel(model),
      files(fileList),
      scores(book),
      guarded(std::move(guard)),
      selectionLost(std::move(lost)),
      scrollToFolder(new QTimer(this)) {
    files->setItemDelegate(new TFileScoreDelegate(files));
}

void CMusicBrowser::connectControls() {
    // A folder chosen in the tree is already where the player sees it: the tree must not move
    // under the pointer, or the second click of a double-click lands on another row.
    connect(folders->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (!current.isValid()) return;
        const std::string folder = folderModel->folderPath(current);
        if (folder != currentFolder) guarded([this, folder] { openFolder(folder, TReveal::InPlace); });
    });
    // A folder opened again is read again, so that folders made since show up.
    connect(folders, &QTreeView::expanded, folderModel, &TFolderModel::refresh);
    // Scrolling waits for the list to have its size and rows, which it lacks while the window
    // is being shown.
    scrollToFolder->setSingleShot(true);
    scrollToFolder->setInterval(0);
    connect(scrollToFolder, &QTimer::timeout, this, [this] { scrollToCurrentFolder(); });
    connect(drives, &QComboBox::activated, this,
            [this](int index) { guarded([this, index] { setDrive(drives->itemData(index).toString()); }); });
}

void CMusicBrowser::fillDriveList() {
    drives->clear();
    for (const TVolume& volume : mountedVolumes()) {
        const QString shown = volume.label.isEmpty() ? volume.rootPath : volume.rootPath + "  [" + volume.label + "]";
        drives->addItem(shown, volume.rootPath);
    }
}

std::string CMusicBrowser::selectedFile() const {
    const QList<QListWidgetItem*> selected = files->selectedItems();
    if (selected.isEmpty()) return {};
    return childPath(currentFolder, rowName(selected.first()));
}

void CMusicBrowser::setDrive(const QString& rootPath) {
    // A value that names no mounted volume (such as the Windows default "C", or a stick that has
    // been unplugged) means the root volume.
    QString root = QStringLiteral("/");
    for (const TVolume& volume : mountedVolumes())
        if (volume.rootPath == rootPath) root = volume.rootPath;
    if (root != currentVolume) setFolder(bytes(root));
}

void CMusicBrowser::setFolder(const std::string& path) { openFolder(path, TReveal::ScrollTo); }

void CMusicBrowser::openFolder(const std::string& path, TReveal reveal) {
    const std::string folder = cleanFolderPath(path);
    if (!isFolder(folder)) return;

    const QString volume = volumeOfFolder(folder);
    if (volume != currentVolume) {
        currentVolume = volume;
        int item = drives->findData(volume);
        if (item < 0) {  // a volume the list leaves out, reached through a folder on it
            drives->addItem(volume, volume);
            item = drives->count() - 1;
        }
        drives->setCurrentIndex(item);
        folders->setRootIndex(folderModel->folderIndex(cleanFolderPath(bytes(volume))));
    }

    currentFolder = folder;
    revealFolder(reveal);
    fillFileList();
}

void CMusicBrowser::revealFolder(TReveal reveal) {
    const QModelIndex index = folderModel->folderIndex(currentFolder);
    // Choosing a folder shows the folders made in it since it was last read.
    folderModel->refresh(index);
    if (currentFolder == cleanFolderPath(bytes(currentVolume)) || !index.isValid()) {
        folders->setCurrentIndex(QModelIndex());
        return;
    }
    for (QModelIndex above = index.parent(); above.isValid() && above != folders->rootIndex(); above = above.parent())
        folders->expand(above);
    folders->setCurrentIndex(index);
    // A scroll still owed to a folder chosen before is dropped too: the player has moved on.
    if (reveal == TReveal::ScrollTo) scrollToFolder->start();
    else scrollToFolder->stop();
}

void CMusicBrowser::scrollToCurrentFolder() {
    const QModelIndex index = folders->currentIndex();
    if (!index.isValid()) return;
    folders->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // The tree shows its left edge, like any tree, unless the current folder's row is indented
    // so deep that its name would end out of sight: then it scrolls sideways just far enough,
    // but never past the row's own start (its arrow).
    QScrollBar* sideways = folders->horizontalScrollBar();
    const int start = folders->visualRect(index).left() + sideways->value();
    const int end = start + folders->sizeHintForIndex(index).width();
    const int arrow = start - folders->indentation();
    sideways->setValue(std::max(0, std::min(end - folders->viewport()->width(), arrow)));
}

bool CMusicBrowser::selectFile(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const std::string file = cleanFolderPath(path);
    const size_t slash = file.rfind('/');
    setFolder(parentFolder(file));
    const std::string name = file.substr(slash + 1);
    for (int row = 0; row < files->count(); ++row) {
        QListWidgetItem* item = files->item(row);
        if (rowName(item) != name) continue;
        files->setCurrentItem(item);
        files->scrollToItem(item);
        return true;
    }
    return false;
}

bool CMusicBrowser::selectListedOrFirst(const std::string& name) {
    if (files->count() == 0) return false;
    QListWidgetItem* chosen = files->item(0);
    for (int row = 0; row < files->count(); ++row)
        if (rowName(files->item(row)) == name) chosen = files->item(row);
    files->setCurrentItem(chosen);
    files->scrollToItem(chosen);
    return true;
}

TOpenedPath CMusicBrowser::openPath(const std::string& path) {
    struct stat info {};
    const bool found = stat(path.c_str(), &info) == 0;
    if (found && S_ISDIR(info.st_mode)) {
        setFolder(path);
        return TOpenedPath::Folder;
    }
    if (!found) return TOpenedPath::Missing;
    if (!S_ISREG(info.st_mode)) return TOpenedPath::NotAFile;
    if (selectFile(path)) return TOpenedPath::File;
    pinnedFile = cleanFolderPath(path);
    fillFileList();
    return selectFile(path) ? TOpenedPath::File : TOpenedPath::NotListed;
}

void CMusicBrowser::fillFileList() {
    const bool hadSelection = !files->selectedItems().isEmpty();
    {
        const QSignalBlocker quiet(files);
        files->clear();
        // Each row keeps its name's bytes: what is shown may have lost some.
        std::vector<QRegularExpression> masks;
        for (const QString& mask : musicFileMasks())
            masks.emplace_back(QRegularExpression::wildcardToRegularExpression(mask),
                               QRegularExpression::CaseInsensitiveOption);
        auto isMusic = [&masks](const QString& name) {
            return std::any_of(masks.begin(), masks.end(),
                               [&name](const QRegularExpression& mask) { return mask.match(name).hasMatch(); });
        };
        std::vector<std::pair<QString, std::string>> listed;
        for (TFolderEntry& entry : listFolder(currentFolder)) {
            const QString shown = text(entry.name);
            if (!entry.isFolder && isMusic(shown)) listed.emplace_back(shown, std::move(entry.name));
        }
        std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
            const int compared = a.first.compare(b.first, Qt::CaseInsensitive);
            return compared != 0 ? compared < 0 : a.second < b.second;
        });
        // A file opened by name is listed in its folder whatever the masks say.
        if (!pinnedFile.empty() && parentFolder(pinnedFile) == currentFolder) {
            std::string name = pinnedFile.substr(pinnedFile.rfind('/') + 1);
            if (std::none_of(listed.begin(), listed.end(), [&name](const auto& file) { return file.second == name; }))
                listed.emplace_back(text(name), std::move(name));
        }
        for (const auto& [shown, name] : listed) {
            auto* item = new QListWidgetItem(shown, files);
            item->setData(kFileNameRole, QByteArray::fromStdString(name));
        }
        fillScores();
    }
    if (hadSelection) selectionLost();
}

void CMusicBrowser::fillScores() {
    // One reading of the stored scores for the whole folder.
    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(files->count()));
    for (int row = 0; row < files->count(); ++row) paths.push_back(childPath(currentFolder, rowName(files->item(row))));
    const std::vector<int32_t> best = scores.bestScores(paths);
    for (int row = 0; row < files->count() && static_cast<size_t>(row) < best.size(); ++row)
        files->item(row)->setData(kBestScoreRole, best[static_cast<size_t>(row)] == kNeverRidden
                                                      ? QVariant()
                                                      : QVariant(best[static_cast<size_t>(row)]));
}

void CMusicBrowser::showBests() { fillScores(); }

void CMusicBrowser::showRideBest(const std::string& musicPath, int32_t best) {
    // Another file of the folder may be the same song, so every row is read again.
    fillScores();
    for (int row = 0; row < files->count(); ++row) {
        QListWidgetItem* item = files->item(row);
        if (childPath(currentFolder, rowName(item)) == musicPath)
            item->setData(kBestScoreRole, best == kNeverRidden ? QVariant() : QVariant(best));
    }
}
