// A new player's first run of the real program, from a fresh copy of the build's game folder:
// Start at once (the demo song is chosen already), ride it to its end with a pause on the way, see the score, ride again and quit
// early, close the launcher and start it once more. Everything goes through keys, clicks and
// the screen; the pictures stay in build/tests/e2e-artifacts/FirstRun/.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/PlayerFiles.h"
#include "tests/e2e/Desk.h"
#include "tests/e2e/GameCopy.h"
#include "tests/e2e/Player.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kSongSeconds = 20;

// Lines of the engine's log with the severity "error".
std::vector<std::string> errorLines(const std::string& log) {
    std::vector<std::string> found;
    std::istringstream lines(log);
    const std::regex error(R"(^\S+ \S+ error )");
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, error)) found.push_back(line);
    return found;
}

// What the launcher's score box shows, as the launcher itself would draw "Your score is:N".
QImage referenceScoreBox(const TDesk& desk, long score, const fs::path& output) {
    TProgram reference({REFERENCE_BOX, "You WIN!!!", "Your score is:" + std::to_string(score)}, desk.environment(),
                       output);
    unsigned long box = desk.waitForWindow(reference.pid(), kScoreBoxTitle, 20s, [&] { return reference.running(); });
    if (box == 0) return {};
    QImage picture = TPlayer(desk, reference, output.parent_path()).waitForStill(box);
    desk.press(box, "Return");
    reference.wait(5s);
    return picture;
}

// Two pictures of the ride differ in at least this share of their pixels while it moves.
double changedShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1.0;
    long changed = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2) changed += a.pixel(x, y) != b.pixel(x, y);
    return static_cast<double>(changed) / ((a.width() / 2) * (a.height() / 2));
}

}  // namespace

// A developer's `make run` keeps the player's stores beside the program in the build's folder;
// the copy each test starts from is a new player's all the same.
TEST(FirstRun, TheGamesCopyHoldsNoneOfThePlayersStores) {
    TGameCopy played;  // stands for a build folder someone has played from
    ASSERT_FALSE(played.root.empty());
    const fs::path folder = played.root / "played";
    fs::copy(played.folder, folder, fs::copy_options::recursive);
    for (const std::string store : kPlayerStores) {
        if (store == kGhostFolderName) {
            fs::create_directories(folder / store);
            std::ofstream(folder / store / "song-1.ghost") << "ghost";
        } else {
            std::ofstream(folder / store) << "[Score]\n";
        }
        std::ofstream(folder / (store + ".tmp-77-1")) << "cut short";
    }
    const TGameCopy copy(folder);
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(copy.folder))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> game;
    for (const fs::directory_entry& entry : fs::directory_iterator(played.folder))
        game.push_back(entry.path().filename().string());
    std::sort(game.begin(), game.end());
    EXPECT_EQ(left, game);
    EXPECT_TRUE(fs::exists(copy.program()));
}

TEST(FirstRun, RideTheSongPauseItSeeTheScoreRideAgainAndComeBack) {
    TDesk desk;
    ASSERT_TRUE(desk.ready()) << "no virtual screen (Xvfb)";
    TGameCopy game;
    const fs::path artifacts = artifactFolder("FirstRun");
    // The demo song cut short after its first chorus, so the test is short too; it keeps its name,
    // by which the launcher chooses it.
    const fs::path song = game.music() / "Sonorail - First Ride.mp3";
    fs::remove(song);
    ASSERT_TRUE(makeSong(song, kSongSeconds));
    const fs::path settings = game.folder / "Settings.ini";
    const fs::path log = game.folder / "sonorail.log";

    auto env = desk.environment();
    env.merge(game.environment());
    auto program = std::make_unique<TProgram>(std::vector<std::string>{game.program().string()}, env,
                                              artifacts / "output.txt");
    TPlayer player(desk, *program, artifacts);
    ASSERT_NE(player.waitForLauncher(), 0u) << "the launcher never showed; " << program->howItEnded();
    player.screenshot("01-launcher");
    const QImage neverPlayed = player.scoreLabel();

    // Ride one, with nothing chosen by the player: to the end of the song, with a pause of a few
    // seconds on the way.
    player.pressStart();
    unsigned long ride = player.waitForRide();
    ASSERT_NE(ride, 0u) << "no ride window; " << program->howItEnded();
    const auto rideShown = Clock::now();
    // The analysis of 20 s of music, then the tunnel.
    ASSERT_TRUE(player.waitForTunnel(ride)) << "the ride never moved; " << program->howItEnded();
    const QImage riding = player.screenshot("02-ride");
    player.press(ride, "Left");
    player.press(ride, "Left");
    player.press(ride, "Right");
    EXPECT_TRUE(waitUntil([&] { return changedShare(riding, desk.grab()) > 0.01; }, 20s)) << "the ride does not move";
    player.screenshot("03-ride-steered");

    // The player stays on the pause screen this long (at least: a busy machine may add to it).
    player.press(ride, "Escape");
    constexpr auto kPause = 4s;
    const auto paused = Clock::now();
    player.waitForStill(ride);
    player.screenshot("04-pause");
    std::this_thread::sleep_until(paused + kPause);
    player.press(ride, "space");
    player.waitForTunnel(ride, 10s);
    player.screenshot("05-resumed");

    unsigned long box = player.waitForBox(kScoreBoxTitle, 60s);
    if (box == 0) player.screenshot("no-score-box");
    ASSERT_NE(box, 0u) << "no score box after the song; " << program->howItEnded();
    const double rideSeconds = std::chrono::duration<double>(Clock::now() - rideShown).count();
    // The pause held the music: the ride outlasted the song by the pause.
    EXPECT_GE(rideSeconds, kSongSeconds + std::chrono::duration<double>(kPause).count() - 0.5);
    const std::vector<unsigned long> shown = desk.windows(program->pid(), kLauncherTitle);
    EXPECT_EQ(std::find(shown.begin(), shown.end(), ride), shown.end()) << "the ride's window is still there";
    desk.xdotool({"mousemove", "0", "0"});
    const QImage scoreBox = player.waitForStill(box);
    player.screenshot("06-score-box");

    // The score is stored once the box is answered; a first ride's score is the best there is.
    player.press(box, "Return");
    ASSERT_TRUE(waitUntil([&] { return !desk.windows(program->pid(), kLauncherTitle).empty(); }, 10s));
    waitUntil([&] { return player.scoreLabel() != neverPlayed; }, 20s);
    player.waitForStill(player.launcher);
    player.screenshot("07-launcher-after-ride");
    const std::optional<long> firstScore = storedScore(slurp(settings), song.string());
    ASSERT_TRUE(firstScore.has_value()) << "Settings.ini holds no score for " << song << ":\n" << slurp(settings);
    const QImage expectedBox = referenceScoreBox(desk, *firstScore, artifacts / "reference-box.txt");
    expectedBox.save(QString::fromStdString((artifacts / "06-score-box-expected.png").string()));
    EXPECT_TRUE(scoreBox == expectedBox) << "the score box does not say \"Your score is:" << *firstScore << "\"";
    const QImage afterFirstRide = player.scoreLabel();
    EXPECT_FALSE(afterFirstRide == neverPlayed) << "the score label still says Never Played";

    // Ride two in the same run: the engine library is loaded again; quit early from the pause.
    player.pressStart();
    ride = player.waitForRide();
    ASSERT_NE(ride, 0u) << "no second ride; " << program->howItEnded();
    ASSERT_TRUE(player.waitForTunnel(ride)) << "the second ride never moved; " << program->howItEnded();
    player.screenshot("08-second-ride");
    player.press(ride, "Escape");
    player.waitForStill(ride);
    player.screenshot("09-second-ride-paused");
    player.press(ride, "Return");
    box = player.waitForBox(kScoreBoxTitle, 20s);
    ASSERT_NE(box, 0u) << "no score box after quitting; " << program->howItEnded();
    player.press(box, "Return");
    ASSERT_TRUE(waitUntil([&] { return !desk.windows(program->pid(), kLauncherTitle).empty(); }, 10s));
    player.waitForStill(player.launcher);
    const QImage afterSecondRide = player.scoreLabel();
    // The best score stays; a second ride quit after a few seconds rarely beats a whole one.
    const std::optional<long> best = storedScore(slurp(settings), song.string());
    ASSERT_TRUE(best.has_value());
    EXPECT_GE(*best, *firstScore);

    // Closing the launcher stores the choices and ends the program cleanly.
    desk.close(player.launcher);
    EXPECT_EQ(program->wait(20s), 0) << program->howItEnded();
    const std::string stored = slurp(settings);
    EXPECT_NE(stored.find("last_file=" + song.string() + "\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("res=2\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("fscr=1\n"), std::string::npos) << stored;

    // The next start selects the song again, and its label shows the stored best score exactly
    // as the launcher showed it after the rides.
    program = std::make_unique<TProgram>(std::vector<std::string>{game.program().string()}, env,
                                         artifacts / "output.txt");
    TPlayer again(desk, *program, artifacts);
    ASSERT_NE(again.waitForLauncher(), 0u);
    again.screenshot("10-launcher-next-start");
    EXPECT_TRUE(again.scoreLabel() == afterSecondRide) << "the label shows another score than the stored best";
    desk.close(again.launcher);
    EXPECT_EQ(program->wait(20s), 0) << program->howItEnded();

    const std::string logText = slurp(log);
    EXPECT_FALSE(logText.empty()) << "the engine wrote no log in " << log;
    EXPECT_EQ(errorLines(logText), std::vector<std::string>{});
    fs::copy_file(log, artifacts / "sonorail.log", fs::copy_options::overwrite_existing);
    fs::copy_file(settings, artifacts / "Settings.ini", fs::copy_options::overwrite_existing);
}
