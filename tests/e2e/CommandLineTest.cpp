// `sonorail FILE`, as a file manager's "Open with" runs it: the ride starts without a click,
// ends in the score box, and the launcher comes back with the file's folder open and the file
// chosen. A file that is not there is said, and the launcher stays. The pictures stay in
// build/tests/e2e-artifacts/CommandLine/. And the answers the command line gives on a console,
// with no display at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "tests/e2e/Desk.h"
#include "tests/e2e/GameCopy.h"
#include "tests/e2e/Player.h"

using namespace std::chrono_literals;

extern char** environ;

namespace {

struct TConsoleRun {
    int status = -1;  // the exit status, or 128 + the signal, as a shell shows it
    std::string out, err;
};

// Runs the built program as on a console with no graphical session: no X display, no Wayland
// and no Qt platform chosen; standard output and error kept apart.
TConsoleRun runWithoutDisplay(const std::vector<std::string>& arguments, const fs::path& scratch) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM") environment.push_back(variable);
    }
    std::vector<std::string> command = {std::string(SONORAIL_RUNTIME_DIR) + "/sonorail"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (std::string& text : texts) list.push_back(text.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argv = pointers(command), envp = pointers(environment);
    const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    TConsoleRun run;
    if (error != 0) {
        run.err = std::string("cannot run the program: ") + std::strerror(error);
        return run;
    }
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

TEST(CommandLine, AnswersOnAConsoleWithoutADisplay) {
    struct TCase {
        std::vector<std::string> arguments;
        int status;
        std::string out;         // what standard output holds exactly
        std::string errHolds;    // what standard error holds somewhere; empty: nothing at all
    };
    const std::string version = "Sonorail " SONORAIL_VERSION "\n";
    const TCase cases[] = {
        {{"--fullscreen"}, 2, "", "unknown option --fullscreen\nUsage: sonorail [FILE]\n"},
        {{"a.mp3", "b.mp3"}, 2, "", "one music file at a time\nUsage: sonorail [FILE]\n"},
        // Qt's own options are passed over, not taken for the mistake.
        {{"-platform", "offscreen", "-x"}, 2, "", "unknown option -x\nUsage: sonorail [FILE]\n"},
        {{"--help"}, 0, "", ""},
        {{"--version"}, 0, version, ""},
    };
    const fs::path scratch = artifactFolder("CommandLineConsole");
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const TConsoleRun run = runWithoutDisplay(c.arguments, scratch);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.arguments.front() == "--help")
            EXPECT_EQ(run.out.rfind("Usage: sonorail [FILE]\n", 0), 0u) << run.out;
        else
            EXPECT_EQ(run.out, c.out);
        if (c.errHolds.empty())
            EXPECT_EQ(run.err, "");
        else
            EXPECT_NE(run.err.find(c.errHolds), std::string::npos) << run.err;
    }
}

TEST(CommandLine, AFileNamedOnTheCommandLineIsRiddenToItsScoreBox) {
    TDesk desk;
    ASSERT_TRUE(desk.ready()) << "no virtual screen (Xvfb)";
    TGameCopy game;
    const fs::path artifacts = artifactFolder("CommandLine");
    // A short cut of the demo song, in a folder of its own far from the game's music/.
    const fs::path downloads = game.home / "Downloads";
    fs::create_directories(downloads);
    const fs::path song = downloads / "First Ride (8 s).mp3";
    ASSERT_TRUE(makeSong(song, 8));

    auto env = desk.environment();
    env.merge(game.environment());
    {
        TProgram program({game.program().string(), song.string()}, env, artifacts / "output.txt");
        TPlayer player(desk, program, artifacts);
        const unsigned long ride = player.waitForRide();
        ASSERT_NE(ride, 0u) << "no ride started from the command line; " << program.howItEnded();
        player.waitForTunnel(ride);
        player.screenshot("01-ride");
        const unsigned long box = player.waitForBox(kScoreBoxTitle, 60s);
        if (box == 0) player.screenshot("no-score-box");
        ASSERT_NE(box, 0u) << "no score box after the song; " << program.howItEnded();
        player.screenshot("02-score-box");
        player.press(box, "Return");
        ASSERT_NE(player.waitForLauncher(10s), 0u) << "the launcher did not come back; " << program.howItEnded();
        player.screenshot("03-launcher-after-ride");
        desk.close(player.launcher);
        EXPECT_EQ(program.wait(20s), 0) << program.howItEnded();
    }
    // The ride counted for the file, and the launcher had its folder open and the file chosen.
    const std::string settings = slurp(game.folder / "Settings.ini");
    EXPECT_NE(settings.find("[Score]\n" + song.string() + "="), std::string::npos) << settings;
    EXPECT_NE(settings.find("last_dir=" + downloads.string() + "\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("last_file=" + song.string() + "\n"), std::string::npos) << settings;

    // A file that is not there: a message over the launcher, no ride, and the launcher stays.
    const fs::path missing = downloads / "gone.mp3";
    TProgram program({game.program().string(), missing.string()}, env, artifacts / "output-missing.txt");
    TPlayer player(desk, program, artifacts);
    std::vector<unsigned long> shown;
    // Both the launcher and the message carry the program's name as their title.
    ASSERT_TRUE(waitUntil([&] { return (shown = desk.windows(program.pid(), kLauncherTitle)).size() == 2; }, 30s))
        << "no message about the missing file; " << program.howItEnded();
    unsigned long box = 0;
    for (unsigned long window : shown)
        if (desk.geometry(window).size() != QSize(346, 411)) box = window;
    ASSERT_NE(box, 0u);
    player.waitForStill(box);
    player.screenshot("04-missing-file");
    EXPECT_LT(desk.geometry(box).width(), 640) << "a ride window, not a message";
    player.press(box, "Return");
    ASSERT_NE(player.waitForLauncher(10s), 0u) << "the launcher did not stay; " << program.howItEnded();
    desk.close(player.launcher);
    EXPECT_EQ(program.wait(20s), 0) << program.howItEnded();
    EXPECT_NE(slurp(artifacts / "output-missing.txt").find(missing.string()), std::string::npos)
        << "standard error does not name the missing file";
}

// The score is kept before the score box asks for its OK: a launcher killed while the box shows
// (a crash, a logout, the power going) has already stored it.
TEST(CommandLine, TheScoreIsStoredBeforeTheScoreBoxShows) {
    TDesk desk;
    ASSERT_TRUE(desk.ready()) << "no virtual screen (Xvfb)";
    TGameCopy game;
    const fs::path artifacts = artifactFolder("ScoreBeforeBox");
    const fs::path song = game.home / "Short Ride (6 s).mp3";
    ASSERT_TRUE(makeSong(song, 6));

    auto env = desk.environment();
    env.merge(game.environment());
    TProgram program({game.program().string(), song.string()}, env, artifacts / "output.txt");
    TPlayer player(desk, program, artifacts);
    ASSERT_NE(player.waitForRide(), 0u) << "no ride started from the command line; " << program.howItEnded();
    const unsigned long box = player.waitForBox(kScoreBoxTitle, 60s);
    ASSERT_NE(box, 0u) << "no score box after the song; " << program.howItEnded();
    player.screenshot("01-score-box");
    ASSERT_EQ(::kill(program.pid(), SIGKILL), 0);
    program.wait(20s);

    const std::string settings = slurp(game.folder / "Settings.ini");
    EXPECT_NE(settings.find("[Score]\n" + song.string() + "="), std::string::npos)
        << "the score was lost with the launcher:\n" << settings;
}

}  // namespace
