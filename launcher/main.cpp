// The program's entry: the command line, the application, its title and skin, the launcher
// window, the message loop.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <exception>

#include "launcher/CommandLine.h"
#include "launcher/MainForm.h"
#include "launcher/Skin.h"
#include "launcher/TitleRoom.h"
#include "platform/EndRequest.h"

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

    // SIGTERM, SIGINT and SIGHUP end the program as closing the window does, the score of a
    // ride in progress kept, instead of killing it (or, once the engine had started SDL, of
    // turning into a quit that left the launcher waiting at the score box through a logout).
    // Caught before anything starts SDL, which then leaves them to us. A signal only sets a flag
    // and writes to the pipe; the launcher's loop wakes on the pipe, a ride looks at the flag.
    int wake[2] = {-1, -1};
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    if (!platformCatchEndSignals(wake[1]))
        std::perror("Sonorail: the signals that end the program could not be caught");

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
    auto failed = [](const QString& message) {
        QMessageBox box(QMessageBox::Critical, "Sonorail", message, QMessageBox::Ok);
        makeRoomForTitle(box);
        box.exec();
    };
    try {
        TMainForm MainForm;
        MainForm.show();
        std::unique_ptr<QSocketNotifier> signalled;
        if (wake[0] >= 0) {
            signalled = std::make_unique<QSocketNotifier>(wake[0], QSocketNotifier::Read);
            QObject::connect(signalled.get(), &QSocketNotifier::activated, &MainForm, [&MainForm, &wake] {
                char bytes[64];
                while (read(wake[0], bytes, sizeof bytes) > 0) {
                }
                MainForm.endBySignal();
            });
        }
        // Once the loop runs, as if the player had picked the file and pressed Start.
        if (!path.empty()) QTimer::singleShot(0, &MainForm, [&MainForm, path] { MainForm.openFromCommandLine(path); });
        application.exec();
    } catch (const std::exception& error) {
        failed(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        failed(QString());
    }
    return 0;
}
