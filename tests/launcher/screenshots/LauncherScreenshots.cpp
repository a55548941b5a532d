// Shows the real launcher window and saves a picture of each page, for looking at the skin:
//
//   xvfb-run -a build/tests/launcher_screenshots <output folder> [program folder]
//
// The pictures are taken from the screen, as the player would see the window.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QThread>

#include <cstdio>

#include "launcher/ControlsDialog.h"
#include "launcher/MainForm.h"
#include "launcher/Skin.h"

namespace {

void settle() {
    for (int round = 0; round < 20; ++round) {
        QApplication::processEvents();
        QThread::msleep(25);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [program folder]\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("Sonorail");
    applyBuiltInSkin(application);
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);

    TMainForm form(argc > 2 ? std::string(argv[2]) : platformProgramFolder());
    form.setMessageBox([](QMessageBox::Icon, const QString&, const QString&) {});
    form.show();
    const char* pages[] = {"game", "options", "about"};
    for (int page = 0; page < 3; ++page) {
        form.PageControl->setCurrentIndex(page);
        settle();
        const QRect frame = form.frameGeometry();
        QPixmap shot = form.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        const QString file = output + "/launcher-" + pages[page] + ".png";
        if (!shot.save(file)) {
            std::fprintf(stderr, "can't save %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }

    TControlsDialog keys(form.controls(), [](QMessageBox::Icon, const QString&, const QString&) {}, &form);
    keys.show();
    settle();
    const QRect frame = keys.frameGeometry();
    const QString file = output + "/launcher-keys.png";
    if (!keys.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(file)) {
        std::fprintf(stderr, "can't save %s\n", qPrintable(file));
        return 1;
    }
    std::printf("%s\n", qPrintable(file));
    return 0;
}
