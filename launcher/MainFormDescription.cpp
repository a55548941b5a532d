// The launcher's form description: every control at its place with its text and font. The
// colours and the frame come from the built-in skin (Skin.cpp).
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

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
    PageControl->addTab(TabSheetGame, "Game");
    PageControl->addTab(TabSheetOptions, "Options and Help");
    PageControl->addTab(TabSheetAbout, "About");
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

    // Ours: the two volumes, in the one free row between the screen settings and the help.
    LabelSound = label(TabSheetOptions, "LabelSound", "Volume", formFont(13, false, true));
    place(LabelSound, 3, 86, 44, 16);
    LabelMusicVolume = label(TabSheetOptions, "LabelMusicVolume", "Music", formFont(13));
    place(LabelMusicVolume, 52, 86, 34, 16);
    TrackBarMusic = volumeSlider(TabSheetOptions, "TrackBarMusic", "Music volume");
    place(TrackBarMusic, 88, 84, 90, 20);
    LabelEffectsVolume = label(TabSheetOptions, "LabelEffectsVolume", "Effects", formFont(13));
    place(LabelEffectsVolume, 188, 86, 40, 16);
    TrackBarEffects = volumeSlider(TabSheetOptions, "TrackBarEffects", "Effects volume");
    place(TrackBarEffects, 232, 84, 90, 20);

    LabelGameHelp = label(TabSheetOptions, "LabelGameHelp", "Game Help", formFont(16, false, true));
    place(LabelGameHelp, 3, 112, 78, 19);

    // Ours: the keys beside the help's heading, and the ride's drawing choices in the free band
    // between the heading and the help text. All take effect at the next ride.
    ButtonKeys = new QPushButton("Keys...", TabSheetOptions);
    ButtonKeys->setObjectName("ButtonKeys");
    ButtonKeys->setFont(formFont(13));
    ButtonKeys->setToolTip("Choose the keys and controller buttons that steer, pause, go on and end a ride");
    place(ButtonKeys, 242, 108, 80, 24);
    CheckBoxStarShapes = optionCheckBox(TabSheetOptions, "CheckBoxStarShapes", "Star shapes",
                                        "Each star colour has a shape of its own as well (star, diamond, ring), "
                                        "so stars can be told apart without their colour");
    place(CheckBoxStarShapes, 3, 135, 95, 22);
    CheckBoxColourBlind = optionCheckBox(TabSheetOptions, "CheckBoxColourBlind", "Colour-blind palette",
                                         "Star colours that stay apart for players who tell red, green or blue "
                                         "apart poorly; the combo text takes them too");
    place(CheckBoxColourBlind, 101, 135, 141, 22);
    CheckBoxCalmVisuals = optionCheckBox(TabSheetOptions, "CheckBoxCalmVisuals", "Calm visuals",
                                         "A softer flash on a wall hit, lower-contrast tiles and calmer spectrum "
                                         "dots, for players who are sensitive to flashing light");
    place(CheckBoxCalmVisuals, 244, 135, 99, 22);

    // The default keys' help until the stored options are read (showHelp).
    LabelHelp = label(TabSheetOptions, "LabelHelp", QString::fromLatin1(rideHelpText(TRideOptions{})), formFont(16));
    LabelHelp->setWordWrap(true);
    LabelHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(LabelHelp, 35, 161, 262, 114);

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
    setTabOrder(ComboBoxRes, CheckBoxFscr);
    setTabOrder(CheckBoxFscr, TrackBarMusic);
    setTabOrder(TrackBarMusic, TrackBarEffects);
    setTabOrder(TrackBarEffects, ButtonKeys);
    setTabOrder(ButtonKeys, CheckBoxStarShapes);
    setTabOrder(CheckBoxStarShapes, CheckBoxColourBlind);
    setTabOrder(CheckBoxColourBlind, CheckBoxCalmVisuals);

    // A music file or a folder dropped anywhere on the window opens (dropEvent).
    setAcceptDrops(true);
}
