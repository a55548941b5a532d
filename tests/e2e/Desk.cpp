/*
 * Starts processes and drives a private X screen for the end-to-end tests. runCommand spawns a
 * command with posix_spawnp and collects its standard output through a pipe, while TProgram and
 * the Xvfb server are forked so that they die with the test. TDesk learns its display number from
 * Xvfb over a pipe and then opens one Xlib connection to it: geometry, close and grab use that
 * connection and need ready() to be true first, while key presses, clicks and window searches run
 * xdotool against the display name. waitUntil is the shared polling loop, checking every 50 ms,
 * behind TProgram::wait and the window waits.
 */
#include "tests/e2e/Desk.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The current environment with some variables replaced, as posix_spawn wants it.
class TEnvironment {
public:
    // Variables named in extra replace the inherited ones. For example, environ holding DISPLAY=:0
    // with extra {DISPLAY: ":5"} ends with only DISPLAY=:5. An entry without '=' becomes a key of
    // its own.
    explicit TEnvironment(const std::map<std::string, std::string>& extra) {
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            std::string key = entry.substr(0, entry.find('='));
            if (extra.count(key) == 0) entries.push_back(entry);
        }
        for (const auto& [key, value] : extra) entries.push_back(key + "=" + value);
        // The pointers are taken only after entries is complete, because an earlier push_back may
        // reallocate the vector and move the strings. The object must outlive the spawn that uses
        // get().
        for (auto& entry : entries) pointers.push_back(entry.data());
        pointers.push_back(nullptr);
    }
    char** get() { return pointers.data(); }

private:
    std::vector<std::string> entries;
    std::vector<char*> pointers;
};

// The pointers point into args, so args must outlive the result; runCommand copies its const
// command into a local for this reason.
std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// Starts a program that dies with the test: a test that crashes or is killed by its timeout
// leaves no X server or game behind. stdout/stderr go to outputFile (or nowhere); keepOpen is a
// descriptor the child keeps (Xvfb's -displayfd).
pid_t startChild(std::vector<std::string> args, char** env, const char* outputFile, int keepOpen = -1) {
    std::vector<char*> argv = argvOf(args);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child != 0) return child;
    // If the parent died between fork and prctl, the death signal would never come, so the
    // parent's pid is checked again and the child gives up with 127.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outputFile != nullptr ? outputFile : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    // Inherited descriptors such as pipe ends are closed so the child holds none open; keepOpen is
    // spared so Xvfb can write its display number. Descriptors at 1024 and above are not touched.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepOpen) ::close(fd);
    // A failed exec exits with 127, which the parent sees as an ordinary exit status.
    execvpe(argv[0], argv.data(), env);
    _exit(127);
}

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }  // windows come and go while we look

}  // namespace

TCommandResult runCommand(const std::vector<std::string>& command, const std::map<std::string, std::string>& env) {
    TCommandResult result;
    int out[2];
    // Both ends close on exec; the dup2 onto stdout gives the child a copy without that flag. If
    // the pipe fails, the result keeps status -1 and empty output.
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    std::vector<std::string> args = command;
    std::vector<char*> argv = argvOf(args);
    TEnvironment environment(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t child = -1;
    int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environment.get());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed, or read would never see end of file. Only
    // stdout is captured; stderr goes where the test's own goes.
    close(out[1]);
    if (error != 0) {
        close(out[0]);
        result.output = std::string("cannot run ") + argv[0] + ": " + std::strerror(error);
        return result;
    }
    char buffer[4096];
    // All output is read before waitpid, so a child that fills the pipe buffer cannot block both
    // sides.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TProgram::TProgram(const std::vector<std::string>& command, const std::map<std::string, std::string>& env,
                   const fs::path& outputFile) {
    TEnvironment environment(env);
    child = startChild(command, environment.get(), outputFile.c_str());
}

// SIGKILL followed by waitpid, so neither a running game nor a zombie outlives the test.
TProgram::~TProgram() {
    if (running()) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
}

// The wait status is reaped here without blocking and cached in ended and status; a failed fork
// (child <= 0) counts as not running.
bool TProgram::running() {
    if (child <= 0 || ended) return false;
    if (waitpid(child, &status, WNOHANG) == child) ended = true;
    return !ended;
}

int TProgram::wait(std::chrono::milliseconds timeout) {
    waitUntil([this] { return !running(); }, timeout);
    // -1 covers both a timeout and death by a signal; only a normal exit gives its code.
    if (!ended || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string TProgram::howItEnded() const {
    if (child <= 0) return "never started";
    if (!ended) return "running";
    // This method does not poll, so it says "running" until running() or wait() has reaped the
    // child.
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

// The condition is checked before the deadline, so a zero timeout still checks it once.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

fs::path artifactFolder(const std::string& test) {
    fs::path folder = fs::path(E2E_ARTIFACTS_DIR) / test;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    return folder;
}

TDesk::TDesk(int width, int height) {
    // Xvfb picks a free display and says which through the pipe once it accepts clients.
    int ready[2];
    // On any failure below, connection stays null and ready() is false.
    if (pipe(ready) != 0) return;
    std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                  std::to_string(width) + "x" + std::to_string(height) + "x24",
                                  "+extension", "GLX", "-nolisten", "tcp", "-noreset"};
    server = startChild(args, environ, nullptr, ready[1]);
    ::close(ready[1]);
    if (server < 0) {
        ::close(ready[0]);
        return;
    }
    std::string number;
    pollfd fd{ready[0], POLLIN, 0};
    char c;
    while (poll(&fd, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    if (number.empty()) return;
    name = ":" + number;
    // The handler is process-wide: Xlib errors about windows that vanished no longer end the test.
    XSetErrorHandler(ignoreXErrors);
    connection = XOpenDisplay(name.c_str());
}

TDesk::~TDesk() {
    if (connection != nullptr) XCloseDisplay(connection);
    // The connection is closed before the server is stopped, and the server is reaped so no zombie
    // remains.
    if (server > 0) {
        kill(server, SIGTERM);
        int status = 0;
        waitpid(server, &status, 0);
    }
}

// These entries replace the same names in the inherited environment through TEnvironment.
std::map<std::string, std::string> TDesk::environment() const {
    return {{"DISPLAY", name},
            {"SDL_AUDIODRIVER", "dummy"},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"GALLIUM_DRIVER", "llvmpipe"},
            {"QT_QPA_PLATFORM", "xcb"}};
}

TCommandResult TDesk::xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    return runCommand(command, {{"DISPLAY", name}});
}

std::vector<unsigned long> TDesk::windows(pid_t pid, const std::string& titlePattern) const {
    // xdotool's own --all --pid --name finds nothing, so the titles are matched here.
    TCommandResult found = xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)});
    // Each window found costs one more xdotool process to read its title.
    const std::regex title(titlePattern, std::regex::extended);
    std::vector<unsigned long> ids;
    std::istringstream lines(found.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        std::string name = xdotool({"getwindowname", line}).output;
        if (!name.empty() && name.back() == '\n') name.pop_back();
        if (std::regex_search(name, title)) ids.push_back(std::stoul(line));
    }
    return ids;
}

unsigned long TDesk::waitForWindow(pid_t pid, const std::string& titlePattern, std::chrono::milliseconds timeout,
                                   const std::function<bool()>& alive) const {
    unsigned long window = 0;
    waitUntil(
        [&] {
            if (!alive()) return true;
            std::vector<unsigned long> ids = windows(pid, titlePattern);
            // Exactly one match is needed, so two matching windows keep the wait going. When
            // alive() turns false, the lambda returns true to stop early, leaving 0.
            if (ids.size() == 1) window = ids[0];
            return window != 0;
        },
        timeout);
    return window;
}

bool TDesk::waitForNoWindow(pid_t pid, const std::string& titlePattern, std::chrono::milliseconds timeout) const {
    return waitUntil([&] { return windows(pid, titlePattern).empty(); }, timeout);
}

QRect TDesk::geometry(unsigned long window) const {
    XWindowAttributes attributes{};
    // A window that is already gone gives an empty QRect.
    if (XGetWindowAttributes(connection, window, &attributes) == 0) return {};
    int x = 0, y = 0;
    Window child = 0;
    // The attributes' x and y are relative to the parent, so the corner is translated to root
    // coordinates.
    XTranslateCoordinates(connection, window, DefaultRootWindow(connection), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

void TDesk::focus(unsigned long window) const {
    xdotool({"windowfocus", "--sync", std::to_string(window)});
}

void TDesk::press(unsigned long window, const std::string& key, std::chrono::milliseconds hold) const {
    // Without a window manager, keys go to the window only after it has been given focus
    // explicitly.
    focus(window);
    xdotool({"keydown", key});
    std::this_thread::sleep_for(hold);
    xdotool({"keyup", key});
}

void TDesk::click(unsigned long window, int x, int y) const {
    // --sync waits until the pointer has arrived, so the click lands at x, y inside the window.
    xdotool({"mousemove", "--sync", "--window", std::to_string(window), std::to_string(x), std::to_string(y)});
    xdotool({"click", "1"});
}

void TDesk::close(unsigned long window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // This only asks; the program may refuse or close later, unlike destroying the window.
    XSendEvent(connection, window, False, NoEventMask, &event);
    XFlush(connection);
}

QImage TDesk::grab() const {
    const Window root = DefaultRootWindow(connection);
    XWindowAttributes attributes{};
    XGetWindowAttributes(connection, root, &attributes);
    XImage* image = XGetImage(connection, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    QImage picture(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // The low 24 bits of the 24-bit Xvfb screen are kept and alpha is made opaque; pixel
        // 0x336699 becomes 0xff336699.
        for (int x = 0; x < attributes.width; ++x) line[x] = 0xff000000u | (XGetPixel(image, x, y) & 0xffffffu);
    }
    XDestroyImage(image);
    return picture;
}

// An empty geometry makes QImage::copy return the whole screen.
QImage TDesk::grab(unsigned long window) const { return grab().copy(geometry(window)); }
