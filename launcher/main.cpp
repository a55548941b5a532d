// The program's entry: the application, its title and skin, the launcher window, the message loop.
#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "launcher/MainForm.h"
#include "launcher/Skin.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // A top-level window has its own task-bar button on Linux desktops; nothing to ask for.
    QApplication::setApplicationName("Sonorail");
    QApplication::setApplicationDisplayName("Sonorail");
    applyBuiltInSkin(application);
    try {
        TMainForm MainForm;
        MainForm.show();
        application.exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, "Sonorail", QString::fromLocal8Bit(error.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, "Sonorail", QString());
    }
    return 0;
}
