// What a player does with the launcher and a ride, step by step, on a TDesk: every step only
// presses keys, clicks and looks at the screen. The launcher's controls sit where its form
// description puts them (a fixed 346 x 411 window), so clicks go to fixed places in it.
#pragma once

#include <QImage>

#include <chrono>
#include <string>

#include <QRect>

#include "tests/e2e/Desk.h"

class TPlayer {
public:
    TPlayer(const TDesk& desk, TProgram& program, fs::path artifacts)
        : desk(desk), program(program), artifacts(std::move(artifacts)) {}

    // The launcher window once it is on the screen (0 when it never came).
    unsigned long waitForLauncher(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Clicks the first file of the file list, then Start.
    void selectFirstFile();
    void pressStart();
    // The ride's window: a large visible window of the program other than the launcher (0 when
    // none came).
    unsigned long waitForRide(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // A message box with that title; 0 when none came.
    unsigned long waitForBox(const std::string& title, std::chrono::milliseconds timeout);
    // The launcher's score label as it looks now.
    QImage scoreLabel() const;
    // Waits until the window (or part of it, in its own coordinates) looks the same in two
    // pictures a little apart, however long a busy machine takes to draw it; gives back the
    // last picture (a null one when it never settled).
    QImage waitForStill(unsigned long window, const QRect& part = {},
                        std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Waits until the ride moves: the analysis is over and the tunnel is being ridden.
    bool waitForTunnel(unsigned long ride, std::chrono::milliseconds timeout = std::chrono::seconds(90)) const;

    void press(unsigned long window, const std::string& key) const { desk.press(window, key); }
    // Saves a picture of the whole screen as <artifacts>/<name>.png and gives it back.
    QImage screenshot(const std::string& name) const;

    unsigned long launcher = 0;

private:
    const TDesk& desk;
    TProgram& program;
    fs::path artifacts;
};

// The program's window titles.
inline constexpr const char* kLauncherTitle = "^Sonorail$";
inline constexpr const char* kScoreBoxTitle = "^You WIN!!!";  // Qt adds " — Sonorail"
