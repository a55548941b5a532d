// The questions the launcher's windows put to the player, each through a function: the real
// dialog in the program, an answer in a test, which has no modal loop to click through.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// A message box: its icon, its caption, its text (shown as plain text, never as markup: it may
// hold a name from a friend's file).
using TMessageBoxFunction = std::function<void(QMessageBox::Icon icon, const QString& caption, const QString& text)>;
// A line of text asked for: the dialog's caption, the line above the field and the text the
// field starts with. Nothing when the player cancels.
using TTextInputFunction =
    std::function<std::optional<QString>(const QString& caption, const QString& label, const QString& offered)>;
// A file to save to or to open: the caption, the path offered (a file's for saving, a folder's
// for opening) and the name filter. Empty when the player cancels.
enum class TFileDialogKind { Save, Open };
using TFileDialogFunction = std::function<QString(TFileDialogKind kind, const QString& caption, const QString& offered,
                                                  const QString& filter)>;

struct TPlayerDialogs {
    TMessageBoxFunction message;
    TTextInputFunction text;
    TFileDialogFunction file;
};

// The real dialogs, over parent.
TMessageBoxFunction messageBoxOver(QWidget* parent);
TTextInputFunction textInputOver(QWidget* parent);
TFileDialogFunction fileDialogOver(QWidget* parent);
