// The Game page's three linked file-system controls as one: the drive selector, the folder tree
// and the file list, with the current drive and folder, the file opened by name, and each
// listed file's best score. The form hands its handlers the result; this unit keeps the three
// controls agreeing with each other.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class CScoreBook;
class QComboBox;
class QListWidget;
class QTimer;
class QTreeView;
class TFolderModel;

// What opening a path by name came to.
enum class TOpenedPath {
    Folder,     // its folder is the current one
    File,       // its folder is the current one and the file is selected
    NotListed,  // a file that could not be listed in its folder
    Missing,    // nothing there
    NotAFile,   // something there, but neither a regular file nor a folder
};

// The deepest folder of path that still exists, so that a stored folder that has gone (a
// renamed album, an unplugged stick) opens its nearest surviving parent.
std::string nearestExistingFolder(const std::string& path);

class CMusicBrowser : public QObject {
    Q_OBJECT
public:
    // Runs a step the player started; the form shows anything it throws.
    using Guard = std::function<void(const std::function<void()>&)>;

    // selectionLost runs when a new listing dropped the selected file, so the form's label
    // follows.
    CMusicBrowser(QComboBox* drives, QTreeView* folders, TFolderModel* folderModel, QListWidget* files,
                  const CScoreBook& scores, Guard guarded, std::function<void()> selectionLost, QObject* parent);

    // Wires the controls to each other: a folder chosen in the tree opens where it is, a drive
    // chosen in the selector opens its root.
    void connectControls();

    void fillDriveList();

    // Current folder (its bytes) and root path of the volume it is on.
    const std::string& folder() const { return currentFolder; }
    const QString& drive() const { return currentVolume; }
    // Full path of the selected file (its bytes), or empty when none is selected.
    std::string selectedFile() const;

    // A root path that names no mounted volume means the root volume.
    void setDrive(const QString& rootPath);
    // Opens a folder: the selector shows its volume, the tree shows and scrolls to it, and the
    // file list is read from it. A path that is no folder changes nothing.
    void setFolder(const std::string& path);
    // Moves the lists to the file's folder and selects it; false when it isn't listed there.
    bool selectFile(const std::string& path);
    // Selects the file of that name in the current folder's list, or the first file listed when
    // that one is not there; false when the list is empty.
    bool selectListedOrFirst(const std::string& name);
    // A folder opens; a file opens its folder and is selected, listed even where the masks
    // would hide it, since the player named it.
    TOpenedPath openPath(const std::string& path);

    // Reads every listed file's best score again, and gives the file ridden (a full path) the
    // best the ride came to, as its label shows it.
    void showRideBest(const std::string& musicPath, int32_t best);
    // Reads every listed file's best score again (the book's level changed).
    void showBests();

private:
    // How the tree shows a folder opened: scrolled to (chosen by name, at start, dropped) or
    // left where it is (clicked in the tree, so under the pointer already).
    enum class TReveal { ScrollTo, InPlace };

    void openFolder(const std::string& path, TReveal reveal);
    void fillFileList();
    void fillScores();
    void revealFolder(TReveal reveal);
    void scrollToCurrentFolder();

    QComboBox* drives;
    QTreeView* folders;
    TFolderModel* folderModel;
    QListWidget* files;
    const CScoreBook& scores;
    Guard guarded;
    std::function<void()> selectionLost;
    QTimer* scrollToFolder;
    std::string currentFolder;
    QString currentVolume;
    std::string pinnedFile;  // a file opened by name (its bytes), listed in its folder whatever the masks say
};
