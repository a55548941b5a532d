#include "tests/e2e/Player.h"

#include <QRect>

#include <thread>

namespace {

// Places in the launcher window: the tab bar takes the top of the page control, so the Game
// page's controls sit 104 pixels lower than in their page.
constexpr int kPageTop = 104;
constexpr int kFirstFileX = 176 + 40, kFirstFileY = kPageTop + 31 + 8;
constexpr int kStartX = 48 + 249 / 2, kStartY = kPageTop + 241 + 57 / 2;
const QRect kScoreLabel(176, kPageTop + 216, 170, 16);

}  // namespace

unsigned long TPlayer::waitForLauncher(std::chrono::milliseconds timeout) {
    launcher = desk.waitForWindow(program.pid(), kLauncherTitle, timeout, [this] { return program.running(); });
    // Let the folder tree and the file list settle before anyone clicks.
    if (launcher != 0) std::this_thread::sleep_for(std::chrono::milliseconds(700));
    return launcher;
}

void TPlayer::selectFirstFile() {
    desk.click(launcher, kFirstFileX, kFirstFileY);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void TPlayer::pressStart() { desk.click(launcher, kStartX, kStartY); }

unsigned long TPlayer::waitForRide(std::chrono::milliseconds timeout) {
    // The ride's window has the launcher's title; a message box with that title is no ride.
    unsigned long ride = 0;
    waitUntil(
        [&] {
            if (!program.running()) return true;
            for (unsigned long window : desk.windows(program.pid(), kLauncherTitle))
                if (window != launcher && desk.geometry(window).width() >= 640) ride = window;
            return ride != 0;
        },
        timeout);
    return ride;
}

unsigned long TPlayer::waitForBox(const std::string& title, std::chrono::milliseconds timeout) {
    return desk.waitForWindow(program.pid(), title, timeout, [this] { return program.running(); });
}

QImage TPlayer::scoreLabel() const { return desk.grab(launcher).copy(kScoreLabel); }

QImage TPlayer::screenshot(const std::string& name) const {
    QImage picture = desk.grab();
    picture.save(QString::fromStdString((artifacts / (name + ".png")).string()));
    return picture;
}
