// Shows the real launcher window and saves a picture of each page, for looking at the skin, and
// one of the Scores window with a made-up song's twenty rides and one of it at a level without
// rides, and the help with the colour-blind palette on:
//
//   xvfb-run -a build/tests/launcher_screenshots <output folder> [program folder]
//
// The pictures are taken from the screen, as the player would see the window.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QThread>

#include <cstdio>

#include "launcher/ControlsDialog.h"
#include "launcher/MainForm.h"
#include "launcher/ScoresWindow.h"
#include "launcher/Skin.h"

namespace {

void settle() {
    for (int round = 0; round < 20; ++round) {
        QApplication::processEvents();
        QThread::msleep(25);
    }
}

bool grab(QWidget& window, const QString& file) {
    settle();
    const QRect frame = window.frameGeometry();
    if (!window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(file)) {
        std::fprintf(stderr, "can't save %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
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
    const char* pages[] = {"game", "options", "about", "ride"};
    for (int page = 0; page < 4; ++page) {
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
    keys.close();

    // A player getting better at a song over three weeks, with a few bad rides, one quit and one
    // ended by a shutdown.
    std::vector<TRideEntry> rides;
    const int rideScores[] = {640,  910,  -100, 1180, 1350, 1220, 1610, 1540, 1890, 700,
                              2030, 2310, 2250, 2480, 1980, 2740, 2655, 2890, 2810, 3120};
    for (int i = 0; i < 20; ++i) {
        TRideEntry ride;
        ride.time = 1764590400 + i * 97200;  // from 1 December 2025, a day and three hours apart
        ride.score = rideScores[i];
        ride.stats = {static_cast<uint32_t>(rideScores[i] > 0 ? rideScores[i] / 25 : 4), static_cast<uint32_t>(9 - i / 3),
                      static_cast<uint32_t>(3 + i / 2),
                      i == 9 ? TRideFinish::PlayerQuit : i == 14 ? TRideFinish::EndSignal : TRideFinish::SongOver};
        rides.push_back(ride);
    }
    // The help with the colour-blind palette on (its colours take a second row).
    form.PageControl->setCurrentIndex(1);
    form.CheckBoxColourBlind->setChecked(true);
    if (!grab(form, output + "/help-palette.png")) return 1;
    form.CheckBoxColourBlind->setChecked(false);

    TScoresWindow scores("Night Freight.mp3", rides, &form);
    scores.resize(scores.sizeHint().expandedTo(QSize(560, 300)));
    scores.show();
    settle();
    const QRect scoresFrame = scores.frameGeometry();
    const QString scoresFile = output + "/scores-window.png";
    if (!scores.screen()->grabWindow(0, scoresFrame.x(), scoresFrame.y(), scoresFrame.width(), scoresFrame.height())
             .save(scoresFile)) {
        std::fprintf(stderr, "can't save %s\n", qPrintable(scoresFile));
        return 1;
    }
    std::printf("%s\n", qPrintable(scoresFile));

    // The same song at a level it was never ridden at: the name and the tabs where they were.
    TLevelRides levels;
    levels[static_cast<size_t>(TRideLevel::Standard)] = rides;
    TScoresWindow empty("Night Freight.mp3", levels, TRideLevel::Relaxed, &form);
    empty.resize(scores.size());
    empty.show();
    if (!grab(empty, output + "/scores-empty-level.png")) return 1;
    return 0;
}
