// A ride sent to a friend and raced: one player rides a song and sends the ride from the Scores
// window ("Send this ride...", a name, a file); a friend with a home of their own, who has the
// song only as an Opus file they rode once, opens the ride file with `sonorail FILE`, and is
// asked nothing: the song is found by its music. Their next ride of it flies beside the sent
// ride's ghost, in its amber, and logs that it races it (the lead line and the name under the
// ghost are checked in real frames by the game's own suite). The real program, its real engine and audio
// library, driven by keys and clicks; pictures and files stay in
// build/tests/e2e-artifacts/SharedRide/.
#include <gtest/gtest.h>

#include <QColor>

#include <fstream>
#include <regex>
#include <thread>

#include "tests/e2e/Desk.h"
#include "tests/e2e/GameCopy.h"
#include "tests/e2e/Player.h"

using namespace std::chrono_literals;

namespace {

// What the ride logs when it races a friend's ride.
constexpr const char* kRivalFoundLine = "Friend's ride to race: Alex,";
// The launcher's Scores button, in the window's own coordinates (its form description's place,
// under the banner and the page tabs as Player.cpp counts them).
constexpr int kScoresX = 300 + 42 / 2, kScoresY = 104 + 241 + 57 / 2;
// In the Scores window of a song ridden once at Standard, as its layout places them with the
// suite's fonts: the first row of the best rides, and "Send this ride..." under the table.
constexpr int kFirstRideX = 150, kFirstRideY = 105;
constexpr int kSendX = 60, kSendY = 133;

std::vector<fs::path> rideFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".sonorail-ride") files.push_back(entry.path());
    return files;
}

// The friend's ghost's amber, over the tunnel's white tiles and its black: red above green above
// blue by the tint's steps. No star, tile or glider of a ride without it has that colour.
int amberPixels(const QImage& ride) {
    int found = 0;
    for (int y = ride.height() / 3; y < ride.height(); ++y)
        for (int x = 0; x < ride.width(); ++x) {
            const QColor c = ride.pixelColor(x, y);
            const int redOverGreen = c.red() - c.green(), greenOverBlue = c.green() - c.blue();
            found += c.red() > 90 && redOverGreen >= 12 && redOverGreen <= 60 && greenOverBlue >= 25 && greenOverBlue <= 80;
        }
    return found;
}

TEST(SharedRide, ARideSentFromTheScoresWindowIsRacedOnAnotherEncodingOfTheSong) {
    TDesk desk;
    ASSERT_TRUE(desk.ready()) << "no virtual screen (Xvfb)";
    const fs::path artifacts = artifactFolder("SharedRide");
    TGameCopy sender, friendsCopy;

    // The sender's song and their ride of it, hands off, from the command line.
    const fs::path album = sender.home / "Music";
    fs::create_directories(album);
    const fs::path song = album / "Ride Together.mp3";
    ASSERT_TRUE(makeSong(song, 8));
    for (const TGameCopy* copy : {&sender, &friendsCopy}) {
        std::ofstream settings(copy->folder / "Settings.ini");
        settings << "[System]\nfscr=0\n";
    }
    auto senderEnv = desk.environment();
    senderEnv.merge(sender.environment());
    auto friendEnv = desk.environment();
    friendEnv.merge(friendsCopy.environment());

    // A ride of a music file, to its end; the launcher is left open for what comes next.
    auto ride = [&](TProgram& program, TPlayer& player, const std::string& name) {
        const unsigned long window = player.waitForRide();
        ASSERT_NE(window, 0u) << "no ride started; " << program.howItEnded();
        // Steered to the left for most of the song, so that the friend, hands off, sees this
        // ride's glider apart from their own.
        if (player.waitForTunnel(window)) desk.press(window, "Left", 4500ms);
        const unsigned long box = player.waitForBox(kScoreBoxTitle, 90s);
        ASSERT_NE(box, 0u) << "no score box after the song; " << program.howItEnded();
        player.screenshot(name + "-box");
        player.press(box, "Return");
        ASSERT_NE(player.waitForLauncher(10s), 0u) << "the launcher did not come back; " << program.howItEnded();
    };

    {
        TProgram program({sender.program().string(), song.string()}, senderEnv, artifacts / "output-01-sender.txt");
        TPlayer player(desk, program, artifacts);
        ride(program, player, "01-sender");
        if (HasFatalFailure()) return;

        // Scores..., the best ride (the first row), "Send this ride...", a name, a file.
        player.waitForStill(player.launcher);
        desk.click(player.launcher, kScoresX, kScoresY);
        unsigned long scores = 0;
        ASSERT_TRUE(waitUntil([&] { return !(desk.windows(program.pid(), "^Scores").empty()); }, 10s))
            << "no Scores window";
        scores = desk.windows(program.pid(), "^Scores").front();
        player.waitForStill(scores);
        desk.click(scores, kFirstRideX, kFirstRideY);
        player.waitForStill(scores);
        player.screenshot("02-scores");
        desk.click(scores, kSendX, kSendY);
        ASSERT_TRUE(waitUntil([&] { return !desk.windows(program.pid(), "rider.s name").empty(); }, 10s))
            << "no question for the rider's name";
        const unsigned long name = desk.windows(program.pid(), "rider.s name").front();
        player.waitForStill(name);
        desk.focus(name);
        desk.xdotool({"key", "--clearmodifiers", "ctrl+a"});
        desk.xdotool({"type", "--delay", "30", "Alex"});
        player.press(name, "Return");
        ASSERT_TRUE(waitUntil([&] { return !desk.windows(program.pid(), "^Send this ride").empty(); }, 10s))
            << "no file dialog";
        const unsigned long save = desk.windows(program.pid(), "^Send this ride").front();
        player.waitForStill(save);
        player.screenshot("03-save");
        desk.focus(save);
        desk.xdotool({"key", "--clearmodifiers", "ctrl+a"});
        const fs::path sent = sender.home / "sent.sonorail-ride";
        desk.xdotool({"type", "--delay", "20", sent.string()});
        player.press(save, "Return");
        ASSERT_TRUE(waitUntil([&] { return fs::exists(sent); }, 10s)) << "no ride file was saved";
        player.screenshot("04-sent");
        desk.close(player.launcher);
        program.wait(20s);
        if (program.running()) kill(program.pid(), SIGTERM);
        EXPECT_NE(program.wait(20s), -1) << program.howItEnded();
        fs::copy_file(sent, artifacts / "sent.sonorail-ride", fs::copy_options::overwrite_existing);
        EXPECT_EQ(slurp(sent).rfind("Sonorail ride\nversion=1\nname=Alex\n", 0), 0u);
    }

    // The friend has the song as Opus only, and has ridden it once.
    const fs::path theirs = friendsCopy.home / "Music" / "Together (their copy).opus";
    fs::create_directories(theirs.parent_path());
    ASSERT_EQ(runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", song.string(), "-c:a", "libopus", "-b:a",
                          "96k", theirs.string()})
                  .status,
              0);
    auto friendsRide = [&](const std::string& name) {
        TProgram program({friendsCopy.program().string(), theirs.string()}, friendEnv,
                         artifacts / ("output-" + name + ".txt"));
        TPlayer player(desk, program, artifacts);
        const unsigned long window = player.waitForRide();
        ASSERT_NE(window, 0u) << "no ride started; " << program.howItEnded();
        int amber = 0;
        if (player.waitForTunnel(window)) {
            for (int shot = 0; shot < 8; ++shot) {
                std::this_thread::sleep_for(400ms);
                const QImage frame = desk.grab(window);
                const int seen = amberPixels(frame);
                if (seen >= amber) frame.save(QString::fromStdString((artifacts / (name + "-ride.png")).string()));
                amber = std::max(amber, seen);
            }
        }
        const unsigned long box = player.waitForBox(kScoreBoxTitle, 90s);
        ASSERT_NE(box, 0u) << "no score box after the song; " << program.howItEnded();
        player.press(box, "Return");
        ASSERT_NE(player.waitForLauncher(10s), 0u) << program.howItEnded();
        desk.close(player.launcher);
        EXPECT_EQ(program.wait(20s), 0) << program.howItEnded();
        RecordProperty(name + "-amber-pixels", amber);
        if (name == "06-friend-races") {
            EXPECT_GE(amber, 150) << "no friend's ghost in the ride's frames";
        } else {
            EXPECT_LT(amber, 150) << "amber in a ride without a friend's ghost";
        }
    };
    friendsRide("05-friend-alone");
    if (HasFatalFailure()) return;

    // The ride file opened from the command line: no question, one box that says it is ready.
    const fs::path received = friendsCopy.home / "Downloads" / "Alex - Ride Together.sonorail-ride";
    fs::create_directories(received.parent_path());
    fs::copy_file(sender.home / "sent.sonorail-ride", received);
    {
        TProgram program({friendsCopy.program().string(), received.string()}, friendEnv,
                         artifacts / "output-07-open.txt");
        TPlayer player(desk, program, artifacts);
        // The box has the launcher's title: the window of that title that is not the launcher's
        // fixed 346 x 411.
        unsigned long box = 0;
        waitUntil(
            [&] {
                for (unsigned long window : desk.windows(program.pid(), kLauncherTitle)) {
                    const QRect at = desk.geometry(window);
                    if (at.width() > 0 && at.size() != QSize(346, 411)) box = window;
                }
                return box != 0 || !program.running();
            },
            30s);
        ASSERT_NE(box, 0u) << "no box after opening the ride; " << program.howItEnded();
        player.waitForStill(box);
        player.screenshot("05-opened");
        EXPECT_TRUE(desk.windows(program.pid(), "music file").empty()) << "the friend was asked for the music file";
        player.press(box, "Return");
        ASSERT_NE(player.waitForLauncher(10s), 0u) << program.howItEnded();
        player.screenshot("06-ready");
        // The song is chosen: its Scores window lists the friend's ride, raced.
        desk.click(player.launcher, kScoresX, kScoresY);
        ASSERT_TRUE(waitUntil([&] { return !(desk.windows(program.pid(), "^Scores").empty()); }, 10s))
            << "no Scores window for the song of the ride opened";
        const unsigned long scores = desk.windows(program.pid(), "^Scores").front();
        player.waitForStill(scores)
            .save(QString::fromStdString((artifacts / "07-friends-scores.png").string()));
        player.press(scores, "Escape");
        ASSERT_TRUE(desk.waitForNoWindow(program.pid(), "^Scores", 10s));
        desk.close(player.launcher);
        EXPECT_EQ(program.wait(20s), 0) << program.howItEnded();
    }
    ASSERT_EQ(rideFiles(friendsCopy.folder / "Friends").size(), 1u) << "the friend's ride was not kept";

    friendsRide("06-friend-races");
    const std::string log = slurp(friendsCopy.folder / "sonorail.log");
    fs::copy_file(friendsCopy.folder / "sonorail.log", artifacts / "friend-sonorail.log",
                  fs::copy_options::overwrite_existing);
    EXPECT_NE(log.find(kRivalFoundLine), std::string::npos) << "the ride did not race the friend's ride:\n" << log;
}

}  // namespace
