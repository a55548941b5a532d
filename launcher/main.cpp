// The program's entry: the command line, the application, its title and skin, the launcher
// window, the message loop.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <exception>

#include "launcher/CommandLine.h"
#include "launcher/MainForm.h"
#include "launcher/Skin.h"

int main(int argc, char* argv[]) {
    // Every answer the command line gives, a refusal included, comes before Qt looks for a
    // display: without one QApplication aborts, and a mistyped option must still get its usage.
    const TCommandLine asked = parseCommandLine({argv + 1, argv + argc});
    if (asked.action == TCommandAction::Help || asked.action == TCommandAction::Version) {
        std::fputs((asked.action == TCommandAction::Help ? commandLineHelp() : commandLineVersion()).c_str(), stdout);
        return 0;
    }
    if (asked.action == TCommandAction::Misuse) {
        std::fputs(commandLineMisuse(asked.problem).c_str(), stderr);
        return 2;
    }

    // Qt takes its own options (-platform, -display, ...) out of argv; the parse passed them over.
    QApplication application(argc, argv);
    // Made absolute now: a ride makes the program's folder the current one. Kept as bytes, so a
    // name that is not UTF-8 still names its file.
    std::string path;
    if (!asked.path.empty()) {
        std::error_code ignored;
        path = std::filesystem::absolute(asked.path, ignored).lexically_normal().string();
        while (path.size() > 1 && path.back() == '/') path.pop_back();
    }

    // A top-level window has its own task-bar button on Linux desktops; nothing to ask for.
    QApplication::setApplicationName("Sonorail");
    QApplication::setApplicationDisplayName("Sonorail");
    applyBuiltInSkin(application);
    try {
        TMainForm MainForm;
        MainForm.show();
        // Once the loop runs, as if the player had picked the file and pressed Start.
        if (!path.empty()) QTimer::singleShot(0, &MainForm, [&MainForm, path] { MainForm.openFromCommandLine(path); });
        application.exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, "Sonorail", QString::fromLocal8Bit(error.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, "Sonorail", QString());
    }
    return 0;
}
