/*
 * Builds the real dialogs behind the launcher's question functions: each is a lambda that keeps
 * the parent widget and, when called, opens a modal dialog over it.
 */
#include "launcher/PlayerDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

#include "launcher/TitleRoom.h"

// The box runs modally with a single OK button and returns once the player closes it.
TMessageBoxFunction messageBoxOver(QWidget* parent) {
    return [parent](QMessageBox::Icon icon, const QString& caption, const QString& text) {
        QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        makeRoomForTitle(box);
        box.exec();
    };
}

// Cancelling gives nothing, while an accepted empty field gives an empty string, so the two stay
// apart.
TTextInputFunction textInputOver(QWidget* parent) {
    return [parent](const QString& caption, const QString& label, const QString& offered) -> std::optional<QString> {
        bool ok = false;
        const QString answer = QInputDialog::getText(parent, caption, label, QLineEdit::Normal, offered, &ok);
        if (!ok) return std::nullopt;
        return answer;
    };
}

// Any kind other than Save opens a file.
TFileDialogFunction fileDialogOver(QWidget* parent) {
    return [parent](TFileDialogKind kind, const QString& caption, const QString& offered, const QString& filter) {
        return kind == TFileDialogKind::Save ? QFileDialog::getSaveFileName(parent, caption, offered, filter)
                                             : QFileDialog::getOpenFileName(parent, caption, offered, filter);
    };
}
