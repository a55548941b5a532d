// Titles that show whole where the program draws its own title bar. On Wayland the compositor
// may leave decorations to the program (Qt's own, under Weston): that bar draws the window's
// own title, nothing when it is empty, centred and cut at the buttons on its right, so the
// launcher's bar was blank and the score box's read "You WI".
#pragma once

class QMessageBox;
class QWidget;

// How wide a window must be for its title to show whole in such a bar: the title in bold, with
// the bar's buttons' room on both sides, since it is centred.
int titleRoomWidth(const QWidget& window);

// A window without a title of its own (the launcher's form has none) gives its native window
// the program's name, which the desktop shows for it anyway; the widget's title stays empty.
// Call once the window exists (from its first show).
void nameUntitledWindow(QWidget& window);

// A message box at least titleRoomWidth wide. After its text and buttons are set.
void makeRoomForTitle(QMessageBox& box);
