// A player's desk for the end-to-end tests: a virtual X screen of the test's own (so tests can
// run side by side and never type into a real desktop), programs started on it, and the program
// driven from outside with xdotool, as a person would with keyboard and mouse. Screenshots are
// read straight from the X server.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct TCommandResult {
    int status = -1;  // exit status, or -1 when it could not run or was killed
    std::string output;
};

// Runs a command to its end with extra environment variables, and returns what it printed.
TCommandResult runCommand(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});

// A program started in the background, its standard output and error going to a file.
class TProgram {
public:
    TProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const fs::path& outputFile);
    ~TProgram();  // kills it if it still runs
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    pid_t pid() const { return child; }
    bool running();
    // Waits for the end; the exit status, or -1 on a signal or when it is still running.
    int wait(std::chrono::milliseconds timeout);
    // "signal N" when it was killed by a signal (a crash), "exit N" or "running".
    std::string howItEnded() const;

private:
    pid_t child = -1;
    int status = 0;
    bool ended = false;
};

class TDesk {
public:
    explicit TDesk(int width = 1280, int height = 1024);
    ~TDesk();
    TDesk(const TDesk&) = delete;
    TDesk& operator=(const TDesk&) = delete;

    bool ready() const { return connection != nullptr; }
    const std::string& display() const { return name; }

    // The environment a program on this desk gets: the display, Mesa's software renderer and
    // SDL's dummy audio driver.
    std::map<std::string, std::string> environment() const;

    // xdotool on this desk.
    TCommandResult xdotool(const std::vector<std::string>& args) const;

    // Visible windows of a process whose title matches the pattern (an extended regex).
    std::vector<unsigned long> windows(pid_t pid, const std::string& titlePattern) const;
    // Waits until there is exactly one such window; 0 on timeout or when `alive` turns false.
    unsigned long waitForWindow(pid_t pid, const std::string& titlePattern, std::chrono::milliseconds timeout,
                                const std::function<bool()>& alive) const;
    // Waits until no such window is visible.
    bool waitForNoWindow(pid_t pid, const std::string& titlePattern, std::chrono::milliseconds timeout) const;

    QRect geometry(unsigned long window) const;
    // Gives the window the keyboard (there is no window manager to do it).
    void focus(unsigned long window) const;
    // Presses and releases a key (xdotool key names), holding it long enough for a 33 ms tick.
    void press(unsigned long window, const std::string& key, std::chrono::milliseconds hold = std::chrono::milliseconds(120)) const;
    void click(unsigned long window, int x, int y) const;
    // Asks the window to close, as a window manager's close button does.
    void close(unsigned long window) const;

    // The whole screen, or one window's part of it.
    QImage grab() const;
    QImage grab(unsigned long window) const;

private:
    std::string name;
    pid_t server = -1;
    struct _XDisplay* connection = nullptr;
};

// Waits until the condition holds or the time is up; true when it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Where a test keeps its screenshots and logs: build/tests/e2e-artifacts/<test>/, emptied first.
fs::path artifactFolder(const std::string& test);
