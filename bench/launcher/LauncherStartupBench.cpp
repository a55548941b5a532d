// How long the launcher takes from being started until its window is on the screen, next to a
// minimal Qt Widgets program timed the same way in the same run. Both are watched from outside,
// as a player would see them: the clock stops when the X server maps a top-level window that
// belongs to the started process. Every launcher start is a first start, from a fresh copy of
// the game's folder with no settings yet.
//
//   bench_launcher_startup [game folder]     (default: the build's bin/)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSummary.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The process that owns a window, by the _NET_WM_PID the toolkit puts on it; 0 when unknown.
long windowPid(Display* display, Window window) {
    static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && count == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data != nullptr) XFree(data);
    return pid;
}

// The window of that process at or under a newly mapped top-level window (a window manager may
// have framed it); None when it is someone else's.
Window ownWindow(Display* display, Window window, pid_t pid, int depth = 0) {
    if (windowPid(display, window) == pid) return window;
    if (depth == 2) return None;
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && found == None; ++i) found = ownWindow(display, children[i], pid, depth + 1);
        if (children != nullptr) XFree(children);
    }
    return found;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }  // windows may vanish while we look

struct TStart {
    double seconds = -1;  // until the window was mapped; negative when it never was
};

TStart timeStart(Display* display, const std::string& program, const std::vector<std::string>& args) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);  // forget what happened before

    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const auto start = Clock::now();
    const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    TStart result;
    if (error != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(error));
        return result;
    }

    Window shown = None;
    const auto deadline = start + std::chrono::seconds(30);
    while (shown == None && Clock::now() < deadline) {
        if (XPending(display) == 0) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify) continue;
        const auto mapped = Clock::now();
        shown = ownWindow(display, event.xmap.window, child);
        if (shown != None) result.seconds = std::chrono::duration<double>(mapped - start).count();
    }

    // Close it the way a window manager would, so the program ends as after a click on the
    // close button; kill it if it does not.
    if (shown != None) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = shown;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, shown, False, NoEventMask, &close);
        XFlush(display);
    }
    int status = 0;
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; waited += 20) {
        if (waited >= 5000 || shown == None) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        usleep(20000);
    }
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? -1 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path gameFolder = argc > 1 ? fs::path(argv[1]) : fs::path(SONORAIL_RUNTIME_DIR);
    if (!fs::exists(gameFolder / "sonorail")) {
        std::fprintf(stderr, "bench_launcher_startup: no program in %s\n", gameFolder.c_str());
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench_launcher_startup: no display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);

    // A fresh copy of the game's folder, and a configuration folder of its own, so that every
    // start is a first start and nothing of the player's is read or written.
    std::string scratch = (fs::temp_directory_path() / "sonorail-startup-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) return 1;
    const fs::path copy = fs::path(scratch) / "game";
    fs::copy(gameFolder, copy, fs::copy_options::recursive);
    fs::remove(copy / "Settings.ini");
    setenv("XDG_CONFIG_HOME", (fs::path(scratch) / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    const std::string launcher = (copy / "sonorail").string();
    // Warm the page cache and the font cache for both.
    timeStart(display, launcher, {});
    timeStart(display, MINIMAL_QT_WINDOW, {});

    constexpr int kRounds = 9;
    std::vector<double> launcherTimes, minimalTimes;
    for (int round = 0; round < kRounds; ++round) {
        // Alternate who goes first, so neither always meets the other's after-effects.
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0) {
                fs::remove(copy / "Settings.ini");
                TStart s = timeStart(display, launcher, {});
                if (s.seconds >= 0) launcherTimes.push_back(s.seconds);
            } else {
                TStart s = timeStart(display, MINIMAL_QT_WINDOW, {});
                if (s.seconds >= 0) minimalTimes.push_back(s.seconds);
            }
        }
    }
    XCloseDisplay(display);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);

    if (launcherTimes.size() < kRounds / 2 + 1 || minimalTimes.size() < kRounds / 2 + 1) {
        std::fprintf(stderr, "bench_launcher_startup: windows did not appear (%zu launcher, %zu minimal of %d)\n",
                     launcherTimes.size(), minimalTimes.size(), kRounds);
        return 1;
    }
    const double launcherMs = 1000 * median(launcherTimes), minimalMs = 1000 * median(minimalTimes);
    std::printf("start until the window is mapped, %d rounds, medians:\n", kRounds);
    std::printf("  sonorail launcher (first start):   %7.1f ms\n", launcherMs);
    std::printf("  minimal Qt Widgets program:         %7.1f ms\n", minimalMs);
    // A tenth of a second is about where a start stops feeling instant.
    std::printf("  launcher's own share:               %7.1f ms (goal: <= 45 ms more than the minimal program)\n",
                launcherMs - minimalMs);
    benchSummary("launcher start-up", launcherMs - minimalMs <= 45, "<= minimal + 45 ms",
                 "%.0f ms (minimal Qt Widgets program %.0f ms)", launcherMs, minimalMs);
    return 0;
}
