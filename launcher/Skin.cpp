/*
 * Holds one Qt style sheet as a raw string and hands it out as the launcher's only skin.
 * builtInSkin wraps the text and its display name in a TSkin built once, and applyBuiltInSkin
 * installs that text on the whole QApplication and records the name on the application object.
 * Rules reach widgets in two ways. Type selectors such as TMainForm, TLinkLabel and QMessageBox
 * match by class. The #DirectoryListBox, #ButtonStart and similar selectors match only a widget
 * whose objectName is exactly that string, so renaming a control in the form drops its styling
 * without any error. The checkbox tick is drawn from the resource path :/skin/tick.xpm, so that
 * file must be among the program's compiled resources for the checked state to show a mark.
 */
#include "launcher/Skin.h"

#include <QApplication>

namespace {

// Colours the form description fixes (silver captions and list text, black labels, the
// checkbox's dark grey, the links' navy) are repeated here so the skin paints them; the skin
// adds only the frame, the tabs, the button and the selection colours.
const char* const kNautilus = R"css(
TMainForm {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f3efe3, stop:1 #d9e6ee);
}

QTabWidget::pane {
    border: 1px solid #17324f;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f1f5f7, stop:1 #dce8ef);
    top: -1px;
}
QTabBar::tab {
    color: silver;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2d537a, stop:1 #18324f);
    border: 1px solid #0d2036;
    border-bottom: none;
    border-top-left-radius: 7px;
    border-top-right-radius: 7px;
    padding: 2px 5px 3px 5px;
    margin-right: 1px;
}
QTabBar::tab:selected {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4479ab, stop:1 #234a72);
}
QTabBar::tab:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #66a0d2, stop:1 #316290);
}
QTabBar::tab:!selected {
    margin-top: 3px;
}

QLabel {
    color: black;
    background: transparent;
}

QTreeView#DirectoryListBox, QListWidget#FileListBox {
    background: black;
    color: silver;
    border: 1px solid #17324f;
    selection-background-color: #2d5f91;
    selection-color: white;
    outline: none;
}
QTreeView#DirectoryListBox::item {
    height: 16px;
}
QListWidget#FileListBox::item {
    height: 13px;
}
QTreeView#DirectoryListBox::item:selected, QListWidget#FileListBox::item:selected {
    background: #2d5f91;
    color: white;
}

QComboBox#DriveComboBox, QComboBox#ComboBoxRes, QComboBox#ComboBoxLevel {
    background: black;
    color: silver;
    border: 1px solid #17324f;
    border-radius: 3px;
    padding: 0px 4px;
}
QComboBox#DriveComboBox:focus, QComboBox#ComboBoxRes:focus, QComboBox#ComboBoxLevel:focus {
    border: 1px solid #66a0d2;
}
QComboBox QAbstractItemView {
    background: black;
    color: silver;
    border: 1px solid #17324f;
    selection-background-color: #2d5f91;
    selection-color: white;
    outline: none;
}
QComboBox#ComboBoxRes QAbstractItemView::item, QComboBox#ComboBoxLevel QAbstractItemView::item {
    height: 16px;
}

QCheckBox#CheckBoxFscr {
    color: rgb(33, 33, 33);
    background: transparent;
    spacing: 5px;
}
QCheckBox#CheckBoxFscr::indicator {
    width: 12px;
    height: 12px;
    border: 1px solid #17324f;
    border-radius: 2px;
    background: white;
}
QCheckBox#CheckBoxFscr::indicator:checked {
    image: url(:/skin/tick.xpm);
}
QCheckBox#CheckBoxFscr::indicator:hover {
    border: 1px solid #66a0d2;
}

QScrollBar:vertical, QScrollBar:horizontal {
    background: #0b1520;
    border: none;
    margin: 0px;
}
QScrollBar:vertical {
    width: 11px;
}
QScrollBar:horizontal {
    height: 11px;
}
QScrollBar::handle:vertical, QScrollBar::handle:horizontal {
    background: #2d537a;
    border: 1px solid #0d2036;
    border-radius: 4px;
    min-height: 18px;
    min-width: 18px;
}
QScrollBar::handle:hover {
    background: #4479ab;
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0px;
    height: 0px;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: none;
}

QPushButton#ButtonStart {
    color: #f3efe3;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a84b8, stop:0.5 #24507b, stop:1 #15304d);
    border: 2px solid #0d2036;
    border-radius: 12px;
}
QPushButton#ButtonStart:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6aa5d8, stop:0.5 #2f6597, stop:1 #1b3d61);
}
QPushButton#ButtonStart:pressed {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #15304d, stop:1 #24507b);
}
QPushButton#ButtonStart:focus {
    border: 2px solid #66a0d2;
}

QToolButton#ButtonScores {
    color: #f3efe3;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a84b8, stop:0.5 #24507b, stop:1 #15304d);
    border: 1px solid #0d2036;
    border-radius: 6px;
    padding: 1px;
}
QToolButton#ButtonScores:hover {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6aa5d8, stop:0.5 #2f6597, stop:1 #1b3d61);
}
QToolButton#ButtonScores:pressed {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #15304d, stop:1 #24507b);
}
QToolButton#ButtonScores:focus {
    border: 1px solid #66a0d2;
}
QToolButton#ButtonScores:disabled {
    color: #8796a5;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6d8192, stop:1 #3c4e60);
}

QSlider::groove:horizontal {
    height: 4px;
    background: #0b1520;
    border: 1px solid #17324f;
    border-radius: 2px;
}
QSlider::sub-page:horizontal {
    background: #4479ab;
    border: 1px solid #17324f;
    border-radius: 2px;
}
QSlider::handle:horizontal {
    width: 9px;
    margin: -6px 0px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a84b8, stop:1 #15304d);
    border: 1px solid #0d2036;
    border-radius: 3px;
}
QSlider::handle:horizontal:hover, QSlider::handle:horizontal:focus {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6aa5d8, stop:1 #1b3d61);
}

TLinkLabel {
    color: rgb(1, 1, 149);
}
TLinkLabel:hover {
    color: palette(window-text);
    text-decoration: underline;
}

QMessageBox {
    background: #eef3f6;
}
)css";

}  // namespace

// Returns a reference to a function-local static, so the UTF-8 text becomes a QString only on the
// first call. C++ makes that first initialisation happen once even when two threads call at the
// same moment. The object lives until the program exits, so callers may keep the reference.
const TSkin& builtInSkin() {
    static const TSkin skin{QStringLiteral("Nautilus (internal)"), QString::fromUtf8(kNautilus)};
    return skin;
}

// Needs an existing QApplication, which it takes by reference. A style sheet set on the
// application applies to every widget, both those already built and those created later, such as
// the message boxes main.cpp shows on failure.
void applyBuiltInSkin(QApplication& application) {
    // The name is kept as a dynamic property on the application object, so any code can read it
    // back with property("skinName") without including this file. Both values come from the same
    // builtInSkin object, so they always describe one skin.
    application.setStyleSheet(builtInSkin().styleSheet);
    application.setProperty("skinName", builtInSkin().name);
}
