// The game on a Wayland desktop: Weston, nested in the test's Xvfb through its X11 backend, with
// the launcher (Qt's Wayland platform) and the ride (SDL's Wayland driver) both its clients and
// no X display for them at all. A song given on the command line is ridden to its end; the
// score is stored, the ride's window was decorated by libdecor's plugin (Weston draws no title
// bars itself), and nothing the test started is left behind. xdotool cannot reach Wayland
// clients: keys go to Weston's own X window and Weston passes them to the focused client. The
// pictures stay in build/tests/e2e-artifacts/WaylandRide/ (wayland-ride.png is docs/' copy).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "tests/e2e/Desk.h"
#include "tests/e2e/GameCopy.h"
#include "tests/e2e/Player.h"

using namespace std::chrono_literals;

namespace {

constexpr int kOutputWidth = 1024, kOutputHeight = 768;
constexpr const char* kSocket = "sonorail-e2e";

// A process as /proc knows it: its parent and its start time, which tells it from a later
// process given the same id.
struct TProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    unsigned long long started = 0;
    char state = '?';
};

std::optional<TProcessEntry> processEntry(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may hold anything; the fields follow the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    TProcessEntry entry;
    entry.pid = pid;
    fields >> entry.state >> entry.parent;
    std::string skipped;
    for (int field = 5; field < 22; ++field) fields >> skipped;
    fields >> entry.started;
    if (!fields) return std::nullopt;
    return entry;
}

// Processes that are still the ones recorded, not zombies waiting for their parent.
bool alive(const TProcessEntry& recorded) {
    const auto now = processEntry(recorded.pid);
    return now && now->started == recorded.started && now->state != 'Z';
}

// Every process below `root`, found by walking /proc.
std::vector<TProcessEntry> descendants(pid_t root) {
    std::vector<TProcessEntry> all;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (auto process = processEntry(std::stoi(name))) all.push_back(*process);
    }
    std::vector<TProcessEntry> found;
    std::set<pid_t> below = {root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const TProcessEntry& process : all)
            if (below.count(process.parent) != 0 && below.insert(process.pid).second) {
                found.push_back(process);
                grew = true;
            }
    }
    return found;
}

// Weston on a TDesk: its X11 backend's window is its screen, with the keyboard and mouse of the
// X server as its seat. Its socket lives in a runtime folder of the test's own.
class TWeston {
public:
    TWeston(const TDesk& desk, const fs::path& artifacts) : desk(desk), log(artifacts / "weston.txt") {
        std::string pattern = (fs::temp_directory_path() / "sonorail-wayland-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {  // mode 0700, as Wayland wants its runtime folder
            problem = "no runtime folder";
            return;
        }
        runtime = pattern;
        if (runCommand({"sh", "-c", "command -v weston"}).status != 0) {
            problem = "Weston is not installed (scripts/install-deps.sh --dev installs it)";
            return;
        }
        auto env = desk.environment();
        env["XDG_RUNTIME_DIR"] = runtime.string();
        // The pixman renderer needs no OpenGL of the compositor's own; its clients still draw
        // with Mesa's.
        weston = std::make_unique<TProgram>(
            std::vector<std::string>{"weston", "--backend=x11-backend.so", std::string("--socket=") + kSocket,
                                     "--width=" + std::to_string(kOutputWidth),
                                     "--height=" + std::to_string(kOutputHeight), "--use-pixman", "--no-config",
                                     "--idle-time=0"},
            env, log);
        // Ready once its socket takes clients, its window is up and it has started its shell.
        waitUntil(
            [&] {
                if (!weston->running()) return true;
                if (!fs::exists(runtime / kSocket)) return false;
                screen = findScreen();
                return screen != 0 && slurp(log).find("weston-desktop-shell") != std::string::npos;
            },
            30s);
        if (!weston->running())
            problem = "Weston could not start here (" + weston->howItEnded() + "):\n" + slurp(log);
        else if (screen == 0)
            problem = "Weston showed no window within 30 s:\n" + slurp(log);
    }

    ~TWeston() {
        stop();
        std::error_code ignored;
        if (!runtime.empty()) fs::remove_all(runtime, ignored);
    }

    bool ready() const { return problem.empty(); }

    // The variables that make a program a client of this Weston and of nothing else: no X
    // display to fall back on.
    std::map<std::string, std::string> environment() const {
        auto env = desk.environment();
        env["DISPLAY"] = "";
        env["XDG_RUNTIME_DIR"] = runtime.string();
        env["WAYLAND_DISPLAY"] = kSocket;
        env["QT_QPA_PLATFORM"] = "wayland";
        env["SDL_VIDEODRIVER"] = "wayland";
        return env;
    }

    // Ends Weston; its clients lose their connection. Gives back the processes Weston had
    // started (its shell, its on-screen keyboard) that outlived it by 10 s, after killing them.
    std::vector<TProcessEntry> stop() {
        std::vector<TProcessEntry> left;
        if (!weston || !weston->running()) return left;
        const std::vector<TProcessEntry> helpers = descendants(weston->pid());
        kill(weston->pid(), SIGTERM);
        weston->wait(20s);
        waitUntil([&] { return std::none_of(helpers.begin(), helpers.end(), alive); }, 10s);
        for (const TProcessEntry& helper : helpers)
            if (alive(helper)) {
                left.push_back(helper);
                kill(helper.pid, SIGKILL);
            }
        weston.reset();  // kills it should it still run
        return left;
    }

    std::string problem;
    fs::path runtime;
    unsigned long screen = 0;  // Weston's X window

private:
    // Weston names its window only in _NET_WM_NAME, which xdotool's search by name misses.
    unsigned long findScreen() const {
        std::istringstream ids(desk.xdotool({"search", "--onlyvisible", "--class", "."}).output);
        for (std::string id; std::getline(ids, id);)
            if (!id.empty() && desk.xdotool({"getwindowname", id}).output.rfind("Weston Compositor", 0) == 0)
                return std::stoul(id);
        return 0;
    }

    const TDesk& desk;
    fs::path log;
    std::unique_ptr<TProgram> weston;
};

// The share of pixels, every second one each way, that differ between two pictures.
double changedShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 0.0;
    long changed = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2) changed += a.pixel(x, y) != b.pixel(x, y);
    return static_cast<double>(changed) / ((a.width() / 2) * (a.height() / 2));
}

// Whether any file mapped matches: a file name, or the start of one.
bool mapped(const std::set<std::string>& files, const std::string& name, bool prefix = false) {
    return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
        const std::string base = fs::path(file).filename().string();
        return prefix ? base.rfind(name, 0) == 0 : base == name;
    });
}

TEST(WaylandRide, ASongRiddenUnderWestonIsScoredInADecoratedWindow) {
    TDesk desk;
    ASSERT_TRUE(desk.ready()) << "no virtual screen (Xvfb)";
    const fs::path artifacts = artifactFolder("WaylandRide");
    TWeston weston(desk, artifacts);
    if (!weston.ready()) GTEST_SKIP() << "no Wayland desktop to ride on: " << weston.problem;

    TGameCopy game;
    // A window of its own, 800 x 600, rather than the default fullscreen, which has no title bar.
    std::ofstream(game.folder / "Settings.ini") << "[System]\nres=0\nfscr=0\n";
    const fs::path song = game.home / "A Wayland Ride.mp3";
    ASSERT_TRUE(makeSong(song, 6));
    auto env = weston.environment();
    env.merge(game.environment());
    const fs::path settings = game.folder / "Settings.ini";
    const std::string scored = "[Score]\n" + song.string() + "=";

    std::set<std::string> opened;
    std::string problem;
    {
        TProgram program({game.program().string(), song.string()}, env, artifacts / "output.txt");
        TPlayer player(desk, program, artifacts);
        // What the game maps, read beside the test's steps until it is gone.
        std::atomic<bool> watching = true;
        std::mutex guard;
        std::thread watcher([&, pid = program.pid()] {
            while (watching) {
                std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
                for (std::string line; std::getline(maps, line);) {
                    const size_t slash = line.find(" /");
                    if (slash == std::string::npos) continue;
                    std::lock_guard lock(guard);
                    opened.insert(line.substr(slash + 1));
                }
                std::this_thread::sleep_for(100ms);
            }
        });
        auto stopWatching = [&] {
            watching = false;
            watcher.join();
        };

        // The tunnel moving in Weston's window: the ride's window is open and the analysis
        // over. The window appearing changes much of the screen once; the tunnel does so in
        // every picture.
        int movingPictures = 0;
        QImage last;
        const bool riding = waitUntil(
            [&] {
                if (!program.running()) return true;
                if (slurp(artifacts / "output.txt").find("info Window.cpp") == std::string::npos) return false;
                std::this_thread::sleep_for(250ms);
                const QImage now = desk.grab(weston.screen);
                movingPictures = changedShare(last, now) > 0.02 ? movingPictures + 1 : 0;
                last = now;
                return movingPictures >= 3;
            },
            120s) && movingPictures >= 3;
        const std::string output = slurp(artifacts / "output.txt");
        if (!riding && output.find("Can't open the game window with OpenGL") != std::string::npos) {
            stopWatching();
            GTEST_SKIP() << "no OpenGL for Wayland clients here:\n" << output;
        }
        EXPECT_TRUE(riding) << "the ride never moved under Weston; " << program.howItEnded() << "\n" << output;
        if (riding) {
            const QImage ride = desk.grab(weston.screen);
            ride.save(QString::fromStdString((artifacts / "01-ride.png").string()));
            // docs/' copy, in fewer colours to stay small.
            ride.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
                .save(QString::fromStdString((artifacts / "wayland-ride.png").string()));
        }

        // The score is stored before the score box shows; the box takes Return through
        // Weston's seat, and the launcher comes back.
        EXPECT_TRUE(waitUntil([&] { return slurp(settings).find(scored) != std::string::npos; }, 120s))
            << "no score stored for " << song << "; " << program.howItEnded() << ":\n" << slurp(settings);
        const QImage box = player.waitForStill(weston.screen);
        box.save(QString::fromStdString((artifacts / "02-score-box.png").string()));
        desk.press(weston.screen, "Return");
        EXPECT_TRUE(waitUntil([&] { return desk.grab(weston.screen) != box; }, 20s))
            << "the score box did not take Return through Weston's seat";
        player.waitForStill(weston.screen).save(QString::fromStdString((artifacts / "03-launcher.png").string()));
        EXPECT_TRUE(program.running()) << "the game ended with the ride; " << program.howItEnded();

        // The compositor going away ends its clients, the game with it: Qt leaves at once
        // when its connection breaks, with what the player chose already saved.
        const std::vector<TProcessEntry> left = weston.stop();
        EXPECT_NE(program.wait(30s), -1) << "the game outlived Weston; " << program.howItEnded();
        EXPECT_TRUE(left.empty()) << left.size() << " of Weston's own programs outlived it";
        stopWatching();
    }
    EXPECT_NE(slurp(settings).find(scored), std::string::npos) << slurp(settings);
    fs::copy_file(settings, artifacts / "Settings.ini", fs::copy_options::overwrite_existing);

    std::ostringstream list;
    for (const std::string& file : opened) list << file << "\n";
    std::ofstream(artifacts / "mapped.txt") << list.str();
    // Both halves on Wayland, neither on X.
    EXPECT_TRUE(mapped(opened, "libqwayland-", true)) << "the launcher did not use Qt's Wayland platform";
    EXPECT_FALSE(mapped(opened, "libqxcb.so")) << "the launcher used X";
    // The plugin libdecor looks for: mapped when it found it, which is what draws the title bar.
    const std::string plugins = runCommand({"dpkg-query", "-L", "libdecor-0-plugin-1-cairo"}).output;
    if (plugins.find("libdecor-cairo.so") == std::string::npos) {
        std::cout << "[   NOTE   ] libdecor-0-plugin-1-cairo is not installed: the title bar is not checked\n";
    } else {
        EXPECT_TRUE(mapped(opened, "libdecor-cairo.so"))
            << "the ride's window was opened without libdecor's cairo plugin: no title bar";
    }
}

}  // namespace
