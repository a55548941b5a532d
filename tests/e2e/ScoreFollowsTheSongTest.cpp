// A best score follows its song through a rename: ride a song, rename the file, start the
// launcher again and choose it. The label says "Best Score: N" with the earlier score, and the
// file list shows it beside the new name. Everything goes through clicks and the screen; the
// pictures stay in build/tests/e2e-artifacts/ScoreFollowsTheSong/.
#include <gtest/gtest.h>

#include <thread>

#include "tests/e2e/Desk.h"
#include "tests/e2e/GameCopy.h"
#include "tests/e2e/Player.h"

using namespace std::chrono_literals;

namespace {

// The right end of a file list row in the launcher window, where a best score is drawn: the
// list sits at (176, 135) on the Game page, inside a one-pixel border, with rows 13 pixels high.
QRect rowEnd(int row) { return {176 + 161 - 1 - 34, 104 + 31 + 1 + 13 * row, 34, 13}; }

QImage look(const TDesk& desk, unsigned long launcher, const QRect& part) { return desk.grab(launcher).copy(part); }

TEST(ScoreFollowsTheSong, ARenamedFileKeepsItsBestInTheLabelAndTheList) {
    TDesk desk;
    ASSERT_TRUE(desk.ready()) << "no virtual screen (Xvfb)";
    TGameCopy game;
    const fs::path artifacts = artifactFolder("ScoreFollowsTheSong");
    const fs::path albums = game.home / "Music";
    fs::create_directories(albums);
    const fs::path song = albums / "A Short Ride.mp3";
    ASSERT_TRUE(makeSong(song, 6));
    // Another cut, never ridden, listed after it: its row shows no score.
    ASSERT_TRUE(makeSong(albums / "Zz Never Ridden.mp3", 4));
    auto env = desk.environment();
    env.merge(game.environment());

    // Ridden from the command line; the launcher comes back with the file chosen.
    QImage labelAfterRide, scoreInList, noScoreInList;
    {
        TProgram program({game.program().string(), song.string()}, env, artifacts / "output-ride.txt");
        TPlayer player(desk, program, artifacts);
        ASSERT_NE(player.waitForRide(), 0u) << "no ride started; " << program.howItEnded();
        const unsigned long box = player.waitForBox(kScoreBoxTitle, 60s);
        ASSERT_NE(box, 0u) << "no score box after the song; " << program.howItEnded();
        player.press(box, "Return");
        ASSERT_NE(player.waitForLauncher(10s), 0u) << "the launcher did not come back; " << program.howItEnded();
        player.screenshot("01-launcher-after-ride");
        labelAfterRide = player.scoreLabel();
        scoreInList = look(desk, player.launcher, rowEnd(0));
        noScoreInList = look(desk, player.launcher, rowEnd(1));
        desk.close(player.launcher);
        EXPECT_EQ(program.wait(20s), 0) << program.howItEnded();
    }
    EXPECT_FALSE(scoreInList == noScoreInList) << "the ridden file's row shows no score";

    const fs::path renamed = albums / "Renamed Ride.mp3";
    fs::rename(song, renamed);

    // The next start opens the folder; the renamed file is the first row again.
    TProgram program({game.program().string()}, env, artifacts / "output-renamed.txt");
    TPlayer player(desk, program, artifacts);
    ASSERT_NE(player.waitForLauncher(), 0u) << "the launcher never showed; " << program.howItEnded();
    player.selectFirstFile();
    player.screenshot("02-renamed-file-chosen");
    EXPECT_TRUE(player.scoreLabel() == labelAfterRide) << "the label does not show the best score ridden before";
    EXPECT_TRUE(look(desk, player.launcher, rowEnd(0)) == scoreInList) << "the list does not show the best score";
    EXPECT_TRUE(look(desk, player.launcher, rowEnd(1)) == noScoreInList) << "a file never ridden shows a score";
    labelAfterRide.save(QString::fromStdString((artifacts / "label-after-ride.png").string()));
    player.scoreLabel().save(QString::fromStdString((artifacts / "label-renamed.png").string()));
    desk.close(player.launcher);
    EXPECT_EQ(program.wait(20s), 0) << program.howItEnded();
    fs::copy_file(game.folder / "Settings.ini", artifacts / "Settings.ini", fs::copy_options::overwrite_existing);
}

}  // namespace
