// The ghost follows its song: with "Ghost of my best ride" on, a song is ridden, then its file
// is renamed and ridden again, then a new encoding of it (other bytes, the same music) is
// ridden: the second and third rides race against the first ride's ghost, found through the
// song's fingerprint, and the song keeps one ghost and one history of three rides. The real
// program, its real engine and audio library; pictures and files stay in
// build/tests/e2e-artifacts/GhostFollowsTheSong/.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "tests/e2e/Desk.h"
#include "tests/e2e/GameCopy.h"
#include "tests/e2e/Player.h"

using namespace std::chrono_literals;

namespace {

// What the ride logs when it found the ghost of the song's best ride.
constexpr const char* kGhostFoundLine = "Ghost of the best ride: ";

size_t count(const std::string& text, const std::string& what) {
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return found;
}

std::vector<fs::path> ghostFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

TEST(GhostFollowsTheSong, ARenamedAndAReEncodedCopyRideAgainstTheSameGhost) {
    TDesk desk;
    ASSERT_TRUE(desk.ready()) << "no virtual screen (Xvfb)";
    TGameCopy game;
    const fs::path artifacts = artifactFolder("GhostFollowsTheSong");
    const fs::path albums = game.home / "Music";
    fs::create_directories(albums);
    const fs::path song = albums / "A Short Ride.mp3";
    ASSERT_TRUE(makeSong(song, 8));
    {
        std::ofstream settings(game.folder / "Settings.ini");
        settings << "[System]\nghost=1\nfscr=0\n";
    }
    auto env = desk.environment();
    env.merge(game.environment());
    const fs::path log = game.folder / "sonorail.log";
    const fs::path ghosts = game.folder / "Ghosts";

    // Each ride from the command line, ridden hands off to the end of the song.
    auto ride = [&](const fs::path& music, const std::string& name) {
        TProgram program({game.program().string(), music.string()}, env, artifacts / ("output-" + name + ".txt"));
        TPlayer player(desk, program, artifacts);
        ASSERT_NE(player.waitForRide(), 0u) << "no ride started; " << program.howItEnded();
        const unsigned long box = player.waitForBox(kScoreBoxTitle, 90s);
        ASSERT_NE(box, 0u) << "no score box after the song; " << program.howItEnded();
        player.screenshot(name + "-box");
        player.press(box, "Return");
        ASSERT_NE(player.waitForLauncher(10s), 0u) << "the launcher did not come back; " << program.howItEnded();
        desk.close(player.launcher);
        EXPECT_EQ(program.wait(20s), 0) << program.howItEnded();
    };

    ride(song, "01-first");
    ASSERT_EQ(ghostFiles(ghosts).size(), 1u) << "the first ride left no ghost";
    EXPECT_EQ(count(slurp(log), kGhostFoundLine), 0u) << "the first ride found a ghost it cannot have had";

    const fs::path renamed = albums / "Renamed Ride.mp3";
    fs::rename(song, renamed);
    ride(renamed, "02-renamed");
    EXPECT_EQ(count(slurp(log), kGhostFoundLine), 1u) << "the renamed file rode without the ghost";

    const fs::path reEncoded = albums / "Another Encoding.ogg";
    ASSERT_EQ(runCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", renamed.string(), "-c:a", "libvorbis",
                          "-q:a", "4", reEncoded.string()})
                  .status,
              0);
    ride(reEncoded, "03-re-encoded");
    EXPECT_EQ(count(slurp(log), kGhostFoundLine), 2u) << "the re-encoded file rode without the ghost";

    // One song, one ghost, three rides in its history.
    EXPECT_EQ(ghostFiles(ghosts).size(), 1u);
    const std::string songs = slurp(game.folder / "Songs.ini");
    fs::copy_file(game.folder / "Songs.ini", artifacts / "Songs.ini", fs::copy_options::overwrite_existing);
    fs::copy_file(log, artifacts / "sonorail.log", fs::copy_options::overwrite_existing);
    std::smatch rides;
    ASSERT_TRUE(std::regex_search(songs, rides, std::regex("\\[Rides\\]\\r?\\n1=([^\\r\\n]*)")))
        << "no history of song 1:\n" << songs;
    EXPECT_EQ(count(rides[1].str(), ";") + 1, 3u) << rides[1].str();
}

}  // namespace
