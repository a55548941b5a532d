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
    // The folder tree and the file list settle before anyone clicks.
    if (launcher != 0) waitForStill(launcher);
    return launcher;
}

void TPlayer::selectFirstFile() {
    const QImage before = desk.grab(launcher);
    desk.click(launcher, kFirstFileX, kFirstFileY);
    // The row lights up, unless it was chosen already; then the launcher settles.
    waitUntil([&] { return desk.grab(launcher) != before; }, std::chrono::seconds(5));
    waitForStill(launcher);
}

QImage TPlayer::waitForStill(unsigned long window, const QRect& part, std::chrono::milliseconds timeout) const {
    auto picture = [&] {
        const QImage whole = desk.grab(window);
        return part.isNull() ? whole : whole.copy(part);
    };
    QImage last = picture();
    QImage settled;
    waitUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            const QImage now = picture();
            if (!now.isNull() && now == last) settled = now;
            last = now;
            return !settled.isNull();
        },
        timeout);
    return settled;
}

bool TPlayer::waitForTunnel(unsigned long ride, std::chrono::milliseconds timeout) const {
    // A share of the pixels, every second one each way, that differ between two pictures: the
    // loading frame's bar moves a few; the tunnel moves a great many.
    auto changedShare = [](const QImage& a, const QImage& b) {
        if (a.size() != b.size() || a.isNull()) return 0.0;
        long changed = 0;
        for (int y = 0; y < a.height(); y += 2)
            for (int x = 0; x < a.width(); x += 2) changed += a.pixel(x, y) != b.pixel(x, y);
        return static_cast<double>(changed) / ((a.width() / 2) * (a.height() / 2));
    };
    QImage last = desk.grab(ride);
    bool moving = false;
    waitUntil(
        [&] {
            if (!program.running()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const QImage now = desk.grab(ride);
            moving = changedShare(last, now) > 0.02;
            last = now;
            return moving;
        },
        timeout);
    return moving;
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
