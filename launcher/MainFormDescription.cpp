// The launcher's form description: every control at its place with its text and font. The
// colours and the frame come from the built-in skin (Skin.cpp).
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "game/RideTexts.h"
#include "launcher/FolderModel.h"
#include "launcher/FolderTree.h"
#include "launcher/MainForm.h"

namespace {

// The About page's links. Their captions and addresses are ours to choose: pages of the open
// libraries the game runs on.
const char* const kHomepageAddress = "https://www.libsdl.org/";
const char* const kSecondLinkCaption = "lib.openmpt.org";
const char* const kSecondLinkAddress = "https://lib.openmpt.org/libopenmpt/";
const char* const kAuthorCredit = "The Sonorail Team";
// What our audio library is built on.
const char* const kAudioCredit = "SDL2, mpg123, libsndfile, libopenmpt, FFTW";

const char* const kResolutions[] = {
    "800 x 600",   "1024 x 600 (wide)", "1024 x 768",  "1280 x 1024",
    "1366 x 768 (wide)", "1440 X 900 (wide)", "1600 x 1200", "1920 x 1080 (wide)",
};

// Tahoma where it is installed; otherwise the closest sans Debian ships, narrowed like it.
QFont formFont(int pixels, bool bold = false, bool underline = false) {
    QFont font;
    font.setFamilies({"Tahoma", "DejaVu Sans"});
    font.setPixelSize(pixels);
    if (QFontInfo(font).family() != "Tahoma") font.setStretch(QFont::SemiCondensed);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

QFont bannerFont() {
    QFont font;
    font.setFamilies({"Comic Sans MS", "Comic Neue", "DejaVu Sans"});
    font.setPixelSize(48);
    // The stand-ins are drawn with thinner strokes than the original face.
    if (QFontInfo(font).family() != "Comic Sans MS") font.setBold(true);
    return font;
}

enum class Grow { Right, Centre, Left };

// Places a control at its rectangle. A label whose text needs more room than the rectangle
// gives (a stand-in font is wider than Tahoma) grows: to the right, about its centre or to the
// left; a word-wrapped one grows downwards.
void place(QWidget* widget, int left, int top, int width, int height, Grow grow = Grow::Right) {
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr) {
        if (label->wordWrap()) {
            height = std::max(height, label->heightForWidth(width));
        } else if (int needed = label->sizeHint().width(); needed > width) {
            if (grow == Grow::Centre) left -= (needed - width) / 2;
            if (grow == Grow::Left) left -= needed - width;
            width = needed;
        }
    }
    widget->setGeometry(left, top, width, height);
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QFont& font) {
    auto* made = new QLabel(text, parent);
    made->setObjectName(name);
    made->setFont(font);
    return made;
}

// What a ride level does, for its tool tip and the line under the choice.
QString rideLevelHelp(TRideLevel level) {
    switch (level) {
        case TRideLevel::Relaxed: return "About half the walls; a hit is forgiven longer.";
        case TRideLevel::Intense: return "About half again as many walls; a hit is forgiven sooner.";
        case TRideLevel::Standard: break;
    }
    return "The ride as it has always been.";
}

// A volume from 0 to 100 in steps of 5 (a page is 20); the value shows as its tool tip.
QSlider* volumeSlider(QWidget* parent, const char* name, const QString& what) {
    auto* made = new QSlider(Qt::Horizontal, parent);
    made->setObjectName(name);
    made->setRange(0, 100);
    made->setSingleStep(5);
    made->setPageStep(20);
    made->setValue(100);
    made->setAccessibleName(what);
    auto showValue = [made, what](int value) { made->setToolTip(QString("%1: %2%").arg(what).arg(value)); };
    QObject::connect(made, &QSlider::valueChanged, made, showValue);
    showValue(made->value());
    return made;
}

// An option of the next ride, unticked as the game has always been.
QCheckBox* optionCheckBox(QWidget* parent, const char* name, const QString& text, const QString& tip) {
    auto* made = new QCheckBox(text, parent);
    made->setObjectName(name);
    made->setFont(formFont(13));
    made->setToolTip(tip);
    return made;
}

// The Scores button's picture: three rising bars, the last the best, drawn here so the skin
// needs no file for it.
QIcon scoresIcon() {
    QPixmap picture(20, 20);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf3, 0xef, 0xe3));  // the skin's light text on its blue buttons
    painter.drawRect(2, 12, 4, 7);
    painter.drawRect(8, 7, 4, 12);
    painter.setBrush(QColor(0xff, 0xa0, 0x30));
    painter.drawRect(14, 2, 4, 17);
    return QIcon(picture);
}

}  // namespace

TLinkLabel::TLinkLabel(const QString& text, const QUrl& link, QWidget* parent) : QLabel(text, parent), address(link) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setToolTip(link.toString());
}

void TMainForm::buildForm() {
    setObjectName("MainForm");
    setWindowTitle(QString());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(346, 411);
    setFont(formFont(11));

    LabelBanner = label(this, "LabelBanner", "Sonorail", bannerFont());
    LabelBanner->setAlignment(Qt::AlignCenter);
    LabelBanner->setGeometry(32, 0, 281, 66);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    PageControl->setGeometry(0, 72, 490, 341);  // wider than the window: the right edge is cut off
    PageControl->setFocusPolicy(Qt::NoFocus);
    PageControl->tabBar()->setFocusPolicy(Qt::NoFocus);
    PageControl->tabBar()->setFont(formFont(19));
    PageControl->tabBar()->setAttribute(Qt::WA_Hover);
    TabSheetGame = new QWidget;
    TabSheetOptions = new QWidget;
    TabSheetAbout = new QWidget;
    TabSheetRide = new QWidget;
    PageControl->addTab(TabSheetGame, "Game");
    PageControl->addTab(TabSheetOptions, "Options and Help");
    PageControl->addTab(TabSheetAbout, "About");
    PageControl->addTab(TabSheetRide, "Ride");
    PageControl->setCurrentWidget(TabSheetGame);

    // Page "Game".
    LabelHint = label(TabSheetGame, "LabelHint", "Please select any music file...", formFont(19));
    place(LabelHint, 3, 3, 243, 23);

    folderModel = new TFolderModel(this);
    DirectoryListBox = new TFolderTree(TabSheetGame);
    DirectoryListBox->setObjectName("DirectoryListBox");
    DirectoryListBox->setModel(folderModel);
    DirectoryListBox->setHeaderHidden(true);
    DirectoryListBox->setUniformRowHeights(true);
    DirectoryListBox->setIndentation(12);
    DirectoryListBox->setFont(formFont(11));
    place(DirectoryListBox, 3, 31, 167, 179);

    FileListBox = new QListWidget(TabSheetGame);
    FileListBox->setObjectName("FileListBox");
    FileListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    FileListBox->setUniformItemSizes(true);
    FileListBox->setFont(formFont(11));
    place(FileListBox, 176, 31, 161, 179);

    DriveComboBox = new QComboBox(TabSheetGame);
    DriveComboBox->setObjectName("DriveComboBox");
    DriveComboBox->setFont(formFont(11));
    DriveComboBox->setItemDelegate(new QStyledItemDelegate(DriveComboBox));
    place(DriveComboBox, 3, 216, 167, 19);

    LabelScore = label(TabSheetGame, "LabelScore", "Best Score: Never Played", formFont(13));
    place(LabelScore, 176, 216, 144, 16);

    ButtonStart = new QPushButton("Start The Ride!", TabSheetGame);
    ButtonStart->setObjectName("ButtonStart");
    ButtonStart->setFont(formFont(24));
    ButtonStart->setCursor(Qt::PointingHandCursor);
    place(ButtonStart, 48, 241, 249, 57);

    // Ours: the chosen song's hall of fame, in the free corner under the best score's label and
    // beside Start, which leave no row for it at the label's side.
    ButtonScores = new QToolButton(TabSheetGame);
    ButtonScores->setObjectName("ButtonScores");
    ButtonScores->setText("Scores...");
    ButtonScores->setFont(formFont(10));
    ButtonScores->setIcon(scoresIcon());
    ButtonScores->setIconSize(QSize(20, 20));
    ButtonScores->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ButtonScores->setToolTip("The chosen song's ten best rides and its scores over time");
    ButtonScores->setAccessibleName("Scores...");
    ButtonScores->setFocusPolicy(Qt::StrongFocus);
    ButtonScores->setCursor(Qt::PointingHandCursor);
    ButtonScores->setEnabled(false);  // until a file is chosen
    place(ButtonScores, 300, 241, 42, 57);

    // Page "Options and Help".
    LabelScreenSettings = label(TabSheetOptions, "LabelScreenSettings", "Screen settings", formFont(16, false, true));
    place(LabelScreenSettings, 3, 3, 106, 19);

    ComboBoxRes = new QComboBox(TabSheetOptions);
    ComboBoxRes->setObjectName("ComboBoxRes");
    ComboBoxRes->setFont(formFont(13));
    ComboBoxRes->setItemDelegate(new QStyledItemDelegate(ComboBoxRes));  // items drawn by the skin, 16 px high
    for (const char* item : kResolutions) ComboBoxRes->addItem(item);
    ComboBoxRes->setCurrentIndex(2);
    place(ComboBoxRes, 15, 53, 170, 22);

    CheckBoxFscr = new QCheckBox("Fullscreen", TabSheetOptions);
    CheckBoxFscr->setObjectName("CheckBoxFscr");
    CheckBoxFscr->setFont(formFont(13));
    CheckBoxFscr->setChecked(true);
    place(CheckBoxFscr, 211, 54, 85, 22);

    LabelGameHelp = label(TabSheetOptions, "LabelGameHelp", "Game Help", formFont(16, false, true));
    place(LabelGameHelp, 3, 112, 78, 19);

    // The default keys' help until the stored options are read (showHelp).
    LabelHelp = label(TabSheetOptions, "LabelHelp", QString::fromLatin1(rideHelpText(TRideOptions{})), formFont(16));
    LabelHelp->setWordWrap(true);
    LabelHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(LabelHelp, 35, 161, 262, 114);

    buildRidePage();

    // Page "About".
    auto centred = [](QLabel* made) {
        made->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        return made;
    };
    LabelCreditsHeading =
        centred(label(TabSheetAbout, "LabelCreditsHeading", "Idea, Art and Programming", formFont(19, true, true)));
    place(LabelCreditsHeading, 36, 19, 260, 23, Grow::Centre);
    LabelAuthor = centred(label(TabSheetAbout, "LabelAuthor", kAuthorCredit, formFont(19, true)));
    place(LabelAuthor, 132, 56, 58, 23, Grow::Centre);
    LabelPoweredBy = centred(label(TabSheetAbout, "LabelPoweredBy", "Powered by", formFont(13, true, true)));
    place(LabelPoweredBy, 123, 107, 77, 16, Grow::Centre);
    LabelEngine = centred(label(TabSheetAbout, "LabelEngine", "Voxlane Engine", formFont(13, true)));
    place(LabelEngine, 123, 137, 85, 16, Grow::Centre);
    LabelAudio = centred(label(TabSheetAbout, "LabelAudio", kAudioCredit, formFont(13, true)));
    place(LabelAudio, 103, 159, 128, 16, Grow::Centre);
    LabelVisit = centred(label(TabSheetAbout, "LabelVisit", "Please visit this sites", formFont(13, true, true)));
    place(LabelVisit, 98, 196, 136, 16, Grow::Centre);

    LinkHomepage = new TLinkLabel("My Homepage", QUrl(kHomepageAddress), TabSheetAbout);
    LinkHomepage->setObjectName("LinkHomepage");
    LinkHomepage->setFont(formFont(11));
    LinkHomepage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    place(LinkHomepage, 132, 223, 68, 13, Grow::Centre);
    LinkSecond = new TLinkLabel(kSecondLinkCaption, QUrl(kSecondLinkAddress), TabSheetAbout);
    LinkSecond->setObjectName("LinkSecond");
    LinkSecond->setFont(formFont(11));
    LinkSecond->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    place(LinkSecond, 68, 242, 200, 13, Grow::Centre);

    LabelVersion = label(TabSheetAbout, "LabelVersion", "version 1(prototype) date 05.07.2010", formFont(13));
    place(LabelVersion, 125, 284, 213, 16, Grow::Left);
    // Ours: the release this copy is, as --version and the package name it.
    LabelRelease = label(TabSheetAbout, "LabelRelease", QString("Sonorail %1").arg(SONORAIL_VERSION), formFont(13));
    place(LabelRelease, 8, 284, 100, 16, Grow::Right);

    setTabOrder(DirectoryListBox, FileListBox);
    setTabOrder(FileListBox, DriveComboBox);
    setTabOrder(DriveComboBox, ButtonStart);
    setTabOrder(ButtonStart, ButtonScores);
    setTabOrder(ComboBoxRes, CheckBoxFscr);
    setTabOrder(TrackBarMusic, TrackBarEffects);
    setTabOrder(TrackBarEffects, ButtonKeys);
    setTabOrder(ButtonKeys, CheckBoxStarShapes);
    setTabOrder(CheckBoxStarShapes, CheckBoxColourBlind);
    setTabOrder(CheckBoxColourBlind, CheckBoxCalmVisuals);
    setTabOrder(CheckBoxCalmVisuals, CheckBoxGhost);
    setTabOrder(CheckBoxGhost, ComboBoxLevel);

    // A music file or a folder dropped anywhere on the window opens (dropEvent).
    setAcceptDrops(true);
}

// Page "Ride": the options of our own, one group under another in a column as wide as the part
// of the page the window shows, with the rest of the page free below for what comes next.
void TMainForm::buildRidePage() {
    auto* column = new QWidget(TabSheetRide);
    column->setObjectName("RideColumn");
    column->setGeometry(0, 0, 342, 300);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(3, 3, 3, 3);
    rows->setSpacing(4);
    auto heading = [&](const char* name, const QString& text) {
        QLabel* made = label(column, name, text, formFont(16, false, true));
        made->setFixedHeight(19);
        return made;
    };
    auto indented = [](QLayout* inner) {
        inner->setContentsMargins(12, 0, 0, 4);
        return inner;
    };

    // The two volumes.
    LabelSound = heading("LabelSound", "Volume");
    rows->addWidget(LabelSound);
    auto* volumes = new QHBoxLayout;
    LabelMusicVolume = label(column, "LabelMusicVolume", "Music", formFont(13));
    TrackBarMusic = volumeSlider(column, "TrackBarMusic", "Music volume");
    LabelEffectsVolume = label(column, "LabelEffectsVolume", "Effects", formFont(13));
    TrackBarEffects = volumeSlider(column, "TrackBarEffects", "Effects volume");
    volumes->addWidget(LabelMusicVolume);
    volumes->addWidget(TrackBarMusic, 1);
    volumes->addSpacing(10);
    volumes->addWidget(LabelEffectsVolume);
    volumes->addWidget(TrackBarEffects, 1);
    rows->addLayout(indented(volumes));

    // The keys, with their button beside the heading.
    auto* keys = new QHBoxLayout;
    LabelControls = heading("LabelControls", "Keys and buttons");
    ButtonKeys = new QPushButton("Keys...", column);
    ButtonKeys->setObjectName("ButtonKeys");
    ButtonKeys->setFont(formFont(13));
    ButtonKeys->setToolTip("Choose the keys and controller buttons that steer, pause, go on and end a ride");
    ButtonKeys->setFixedSize(80, 24);
    keys->addWidget(LabelControls);
    keys->addStretch(1);
    keys->addWidget(ButtonKeys);
    rows->addLayout(keys);

    // How the ride is drawn.
    LabelDrawing = heading("LabelDrawing", "Drawing");
    rows->addWidget(LabelDrawing);
    auto* drawing = new QGridLayout;
    drawing->setHorizontalSpacing(10);
    drawing->setVerticalSpacing(2);
    CheckBoxStarShapes = optionCheckBox(column, "CheckBoxStarShapes", "Star shapes",
                                        "Each star colour has a shape of its own as well (star, diamond, ring), "
                                        "so stars can be told apart without their colour");
    CheckBoxColourBlind = optionCheckBox(column, "CheckBoxColourBlind", "Colour-blind palette",
                                         "Star colours that stay apart for players who tell red, green or blue "
                                         "apart poorly; the combo text takes them too");
    CheckBoxCalmVisuals = optionCheckBox(column, "CheckBoxCalmVisuals", "Calm visuals",
                                         "A softer flash on a wall hit, lower-contrast tiles and calmer spectrum "
                                         "dots, for players who are sensitive to flashing light");
    drawing->addWidget(CheckBoxStarShapes, 0, 0);
    drawing->addWidget(CheckBoxColourBlind, 0, 1);
    drawing->addWidget(CheckBoxCalmVisuals, 1, 0);
    drawing->setColumnStretch(2, 1);
    rows->addLayout(indented(drawing));

    // Riding against your best.
    LabelGhost = heading("LabelGhost", "Your best ride");
    rows->addWidget(LabelGhost);
    auto* ghost = new QVBoxLayout;
    CheckBoxGhost = optionCheckBox(column, "CheckBoxGhost", "Ghost of my best ride",
                                   "A faint second glider rides where your best ride of the song was at the same "
                                   "moment, and under the score you see how far ahead (+) or behind (-) of it "
                                   "you are; it changes nothing in the ride");
    ghost->addWidget(CheckBoxGhost);
    rows->addLayout(indented(ghost));

    // How hard the ride is, with what the level chosen does under it. Each level keeps its own
    // bests, ghosts and histories.
    auto* level = new QHBoxLayout;
    LabelLevel = heading("LabelLevel", "Level");
    ComboBoxLevel = new QComboBox(column);
    ComboBoxLevel->setObjectName("ComboBoxLevel");
    ComboBoxLevel->setFont(formFont(13));
    ComboBoxLevel->setItemDelegate(new QStyledItemDelegate(ComboBoxLevel));  // items drawn by the skin
    ComboBoxLevel->setAccessibleName("Level");
    for (TRideLevel each : kRideLevels) {
        ComboBoxLevel->addItem(QString::fromLatin1(rideLevelName(each)), static_cast<int>(each));
        ComboBoxLevel->setItemData(ComboBoxLevel->count() - 1, rideLevelHelp(each), Qt::ToolTipRole);
    }
    ComboBoxLevel->setCurrentIndex(ComboBoxLevel->findData(static_cast<int>(TRideLevel::Standard)));
    ComboBoxLevel->setToolTip(ComboBoxLevel->currentText() + ": " + rideLevelHelp(TRideLevel::Standard));
    ComboBoxLevel->setFixedSize(100, 22);
    LabelLevel->setBuddy(ComboBoxLevel);
    level->addWidget(LabelLevel);
    level->addSpacing(10);
    level->addWidget(ComboBoxLevel);
    level->addStretch(1);
    rows->addLayout(level);
    auto* levelHelp = new QVBoxLayout;
    LabelLevelHelp = label(column, "LabelLevelHelp", rideLevelHelp(TRideLevel::Standard), formFont(13));
    LabelLevelHelp->setWordWrap(true);
    levelHelp->addWidget(LabelLevelHelp);
    rows->addLayout(indented(levelHelp));
    rows->addStretch(1);
}
