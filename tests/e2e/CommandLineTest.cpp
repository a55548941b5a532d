// `sonorail FILE`, as a file manager's "Open with" runs it: the ride starts without a click,
// ends in the score box, and the launcher comes back with the file's folder open and the file
// chosen. A file that is not there is said, and the launcher stays. The pictures stay in
// build/tests/e2e-artifacts/CommandLine/.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "tests/e2e/Desk.h"
#include "tests/e2e/GameCopy.h"
#include "tests/e2e/Player.h"

using namespace std::chrono_literals;

namespace {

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
        std::this_thread::sleep_for(3s);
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
    std::this_thread::sleep_for(500ms);
    player.screenshot("04-missing-file");
    unsigned long box = 0;
    for (unsigned long window : shown)
        if (desk.geometry(window).size() != QSize(346, 411)) box = window;
    ASSERT_NE(box, 0u);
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
