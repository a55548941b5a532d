// The launcher window: pick a music file, a resolution and fullscreen or windowed mode, read the
// help and the credits, start a ride and see its score.
#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "game/RideOptions.h"
#include "launcher/PlayerDialogs.h"
#include "records/RideFile.h"
#include "records/ScoreBook.h"
#include "launcher/ScoresWindow.h"
#include "records/SettingsFile.h"
#include "platform/ProgramFolder.h"

class QCheckBox;
class QComboBox;
class QSlider;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeView;
class CMusicBrowser;
class TFolderModel;

// Ours: whether a path names a friend's ride (records/RideFile.h): its name ends in
// ".sonorail-ride" in any letter case, or the file starts with a ride file's first line,
// whatever its name.
bool isRideFile(const std::string& path);

// A label that opens its web address in the default browser when clicked.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString& text, const QUrl& address, QWidget* parent);
    QUrl address;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TMainForm : public QWidget {
    Q_OBJECT
public:
    // programFolder (ending in '/') holds the engine, data.zip, music/ and Settings.ini.
    explicit TMainForm(std::string programFolder = platformProgramFolder(), QWidget* parent = nullptr);

    // The handlers.
    void ButtonStartClick();   // Start, or a double click on a file: one ride, then its score
    void FileListBoxChange();  // the selection changed: show the file's best score
    void FormActivate();       // applies the stored choices
    void FormClose();          // stores the choices
    void ButtonKeysClick();    // ours: the Keys dialog; OK keeps its bindings, stored on closing
    void ButtonScoresClick();  // ours: the chosen file's song's best rides and scores over time
    void ComboBoxLevelChange();  // ours: the level chosen: its bests in the label and the list
    // Ours: the help names the keys chosen and the palette's star colours, as they change.
    void showHelp();

    // Full path of the selected file, or empty when none is selected: its bytes, as the ride
    // and the score key take it, and as shown (a byte that is not UTF-8 shows as U+FFFD).
    std::string selectedFile() const;
    QString selectedPath() const;
    // Current folder of the directory list (its bytes, and as shown), and root path of the
    // volume it is on.
    const std::string& folder() const;
    QString directory() const;
    QString drive() const;
    void setDrive(const QString& rootPath);
    void setFolder(const std::string& path);
    void setDirectory(const QString& path);
    // Moves the lists to the file's folder and selects it; false when it isn't listed there.
    bool selectFile(const std::string& path);
    bool setFileName(const QString& path);

    // Ours. A folder opens; a file opens its folder and is selected, listed even where the
    // masks would hide it, since the player named it. A friend's ride file (isRideFile) is
    // opened with openRide instead. Anything else is said in a message box and changes nothing;
    // false then.
    // The path's bytes, as the command line gives them; a QString is taken as UTF-8.
    bool openPath(const std::string& path);
    bool openPath(const QString& path);
    // Ours: a friend's ride (records/RideFile.h) becomes the rival of its song at its level. The
    // song is found among the player's by its music; one never ridden is asked for as a file,
    // which must be that song. Then the song's file is chosen, the ride's level set, and a box
    // says what was done. A file refused, or a song not given, changes nothing stored; false.
    bool openRide(const std::string& path);
    // `sonorail FILE`: openPath, and a music file's ride starts at once (a ride file's does not:
    // the player sees what was opened first).
    void openFromCommandLine(const std::string& path);
    void openFromCommandLine(const QString& path);

    const CSettingsFile& settingsFile() const { return settings; }
    // Ours: the Scores window last opened, while it is open.
    TScoresWindow* scoresWindow() const { return scores; }

    // Ours: what the next ride gets, from the Options page and the Keys dialog.
    TRideOptions chosenRideOptions() const;
    TRideLevel chosenLevel() const;
    void setLevel(TRideLevel level);
    const TRideControls& controls() const { return rideControls; }

    // Every message box goes through here, so that tests can answer them without a modal loop.
    using MessageBoxFunction = TMessageBoxFunction;
    void setMessageBox(MessageBoxFunction function) { messageBox = std::move(function); }
    // Ours: the same for the line of text and the file dialogs (launcher/PlayerDialogs.h), the
    // Scores window's too.
    void setTextInput(TTextInputFunction function) { textInput = std::move(function); }
    void setFileDialog(TFileDialogFunction function) { fileDialog = std::move(function); }

    // Ours: a signal asked the program to end (platform/EndRequest.h). Stores the choices as
    // closing does and ends the program with status 0, out of any box or dialog that is open;
    // a ride in progress sees the request itself, and its score is stored when it returns.
    // Once only: signals that follow change nothing.
    void endBySignal();
    bool endingBySignal() const { return ending; }
    // How the program is ended; tests put a record in its place.
    void setProgramEnd(std::function<void()> function) { programEnd = std::move(function); }

    // The controls, named as the handlers know them.
    QLabel* LabelBanner;
    QTabWidget* PageControl;
    QWidget* TabSheetGame;
    QWidget* TabSheetOptions;
    QWidget* TabSheetAbout;
    QWidget* TabSheetRide;       // ours: the options of our own
    QLabel* LabelHint;
    QTreeView* DirectoryListBox;
    QListWidget* FileListBox;
    QComboBox* DriveComboBox;
    QLabel* LabelScore;
    QPushButton* ButtonStart;
    QToolButton* ButtonScores;   // ours
    QLabel* LabelScreenSettings;
    QComboBox* ComboBoxRes;
    QCheckBox* CheckBoxFscr;
    QLabel* LabelGameHelp;
    QLabel* LabelHelp;
    // Page "Ride", ours.
    QLabel* LabelSound;
    QLabel* LabelMusicVolume;
    QSlider* TrackBarMusic;      // 0..100
    QLabel* LabelEffectsVolume;
    QSlider* TrackBarEffects;    // 0..100
    QLabel* LabelControls;
    QPushButton* ButtonKeys;
    QLabel* LabelDrawing;
    QCheckBox* CheckBoxStarShapes;
    QCheckBox* CheckBoxColourBlind;
    QCheckBox* CheckBoxCalmVisuals;
    QLabel* LabelGhost;
    QCheckBox* CheckBoxGhost;
    QLabel* LabelLevel;
    QComboBox* ComboBoxLevel;    // Relaxed, Standard, Intense
    QLabel* LabelLevelHelp;      // what the level chosen does
    QLabel* LabelCreditsHeading;
    QLabel* LabelAuthor;
    QLabel* LabelPoweredBy;
    QLabel* LabelEngine;
    QLabel* LabelAudio;
    QLabel* LabelVisit;
    TLinkLabel* LinkHomepage;
    TLinkLabel* LinkSecond;
    QLabel* LabelVersion;
    QLabel* LabelRelease;  // ours: the project's version

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A music file or a folder dropped on the window opens like openPath.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildForm();  // the form description: every control at its place
    void buildRidePage();
    void connectHandlers();
    void showBestScore(int32_t best);
    QString musicFolder() const;
    // Runs a handler; anything it throws is shown to the player, and the launcher goes on.
    void guarded(const std::function<void()>& handler);

    std::string programFolder;
    CSettingsFile settings;
    CScoreBook scoreBook{settings};
    TFolderModel* folderModel;  // the folder tree's rows, made with the form
    CMusicBrowser* browser;     // the drive selector, the folder tree and the file list as one
    bool settingsApplied = false;
    TRideControls rideControls;
    // The dialogs as the form's and its windows' handlers reach them: whatever is set now.
    TPlayerDialogs dialogs();

    MessageBoxFunction messageBox;
    TTextInputFunction textInput;
    TFileDialogFunction fileDialog;
    std::function<void()> programEnd;
    bool ending = false;
    QPointer<TScoresWindow> scores;
    // The best score's label as the form places it, for Standard's text; another level's
    // longer text takes room to the window's edge.
    QRect scoreLabelPlace;
    QFont scoreLabelFont;
    // The help's label as the form places it, and its font: longer help takes more room.
    QRect helpPlace;
    QFont helpFont;
};
