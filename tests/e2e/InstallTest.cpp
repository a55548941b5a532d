// The game installed like any Linux program into a throw-away prefix, then ridden from there:
// the installed copy finds its engine and pack through bin/sonorail's link and keeps the
// player's settings, scores and log in the configuration folder, never beside the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "tests/e2e/Desk.h"
#include "tests/e2e/GameCopy.h"
#include "tests/e2e/Player.h"

using namespace std::chrono_literals;

namespace {

// Each test gets a fresh temporary root, with the build installed into a prefix below it by cmake
// --install. TearDown deletes the root again.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sonorail-install-XXXXXX").string();
        // A fatal assertion in SetUp ends the test before its body runs, so no test runs against a
        // missing prefix.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // The space in the prefix checks that installed paths survive quoting, as in the Exec line
        // checked below.
        prefix = root / "prefix with space";
        TCommandResult install = runCommand({CMAKE_PROGRAM, "--install", SONORAIL_BUILD_DIR, "--prefix", prefix.string()});
        ASSERT_EQ(install.status, 0) << install.output;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps TearDown from throwing when the removal fails.
        fs::remove_all(root, ignored);
    }

    fs::path root, prefix;
};

TEST_F(Install, PutsTheGameWhereALinuxProgramGoes) {
    const fs::path game = prefix / "lib" / "sonorail";
    for (const fs::path& file : {game / "sonorail", game / "engine" / "libVoxlane.so",
                                 game / "audio" / "libsonorail-ffmpeg.so", game / "data.zip",
                                 game / "music" / "Sonorail - First Ride.mp3", game / "installed.txt",
                                 prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "sonorail.svg",
                                 prefix / "share" / "mime" / "packages" / "sonorail-ride.xml",
                                 prefix / "share" / "doc" / "sonorail" / "LICENSE"})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    // Existence alone is not enough for the program: its execute permission must have survived the
    // install.
    EXPECT_EQ(access((game / "sonorail").c_str(), X_OK), 0);

    ASSERT_TRUE(fs::is_symlink(prefix / "bin" / "sonorail"));
    // fs::equivalent follows the link, so this passes only when bin/sonorail resolves to the very
    // file under lib/sonorail.
    EXPECT_TRUE(fs::equivalent(prefix / "bin" / "sonorail", game / "sonorail"));

    const fs::path entry = prefix / "share" / "applications" / "sonorail.desktop";
    // desktop-file-validate exits with a nonzero status when the entry breaks the desktop entry
    // format.
    TCommandResult valid = runCommand({"desktop-file-validate", entry.string()});
    EXPECT_EQ(valid.status, 0) << valid.output;
    const std::string text = slurp(entry);
    // "Open with" hands over the chosen file, for every audio type the game plays.
    EXPECT_NE(text.find("Exec=\"" + (prefix / "bin" / "sonorail").string() + "\" %f\n"), std::string::npos) << text;
    // Each type is searched with its trailing semicolon, so a match must end at a list separator
    // rather than inside a longer type name.
    for (const char* type : {"audio/mpeg;", "audio/flac;", "audio/x-vorbis+ogg;", "audio/mp4;", "audio/x-xm;",
                             "application/x-sonorail-ride;"})
        EXPECT_NE(text.find(type), std::string::npos) << type;
    EXPECT_NE(text.find("Icon=sonorail\n"), std::string::npos) << text;
    // The ride file's type, as the shared MIME database builds it from the installed package:
    // by its name and by its first line.
    const fs::path mime = prefix / "share" / "mime";
    // The database files globs2 and magic only exist after update-mime-database has compiled the
    // installed package, so both reads below depend on this step.
    TCommandResult database = runCommand({"update-mime-database", mime.string()});
    ASSERT_EQ(database.status, 0) << database.output;
    // In globs2 each line reads weight:type:glob, so the leading colon anchors the type right
    // after the weight.
    EXPECT_NE(slurp(mime / "globs2").find(":application/x-sonorail-ride:*.sonorail-ride\n"), std::string::npos)
        << slurp(mime / "globs2");
    const std::string magic = slurp(mime / "magic");
    // The bracketed header carries the rule's priority and type, and ">0=" marks a match at offset
    // zero.
    EXPECT_NE(magic.find("[50:application/x-sonorail-ride]\n>0="), std::string::npos) << magic;
    // The string is built with an explicit length of 16 because it begins with a NUL byte, where
    // the plain const char* constructor would stop.
    EXPECT_NE(magic.find(std::string("\0\x0eSonorail ride\n", 16)), std::string::npos) << magic;
    EXPECT_NE(slurp(prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "sonorail.svg").find("<svg"),
              std::string::npos);
}

TEST_F(Install, TheInstalledGameRidesAndKeepsThePlayersFilesInTheConfigurationFolder) {
    TDesk desk;
    ASSERT_TRUE(desk.ready()) << "no virtual screen (Xvfb)";
    const fs::path artifacts = artifactFolder("Install");
    const fs::path game = prefix / "lib" / "sonorail";
    // A short song listed first in the installed music folder, to keep the ride short.
    const fs::path song = game / "music" / "A short ride.mp3";
    ASSERT_TRUE(makeSong(song, 5));
    const fs::path config = root / "config", home = root / "home";
    fs::create_directories(home);

    auto env = desk.environment();
    // The variables are set by hand here, because the game runs from the prefix and not from a
    // TGameCopy.
    env["XDG_CONFIG_HOME"] = config.string();
    env["HOME"] = home.string();
    // The program is started through the bin link, so it must find its engine and pack from that
    // link rather than from the working directory.
    TProgram program({(prefix / "bin" / "sonorail").string()}, env, artifacts / "output.txt");
    TPlayer player(desk, program, artifacts);
    ASSERT_NE(player.waitForLauncher(), 0u) << "the installed launcher never showed; " << program.howItEnded();
    player.screenshot("01-launcher");
    player.selectFirstFile();
    player.pressStart();
    unsigned long ride = player.waitForRide();
    ASSERT_NE(ride, 0u) << "no ride from the installed game; " << program.howItEnded();
    player.waitForTunnel(ride);
    player.screenshot("02-ride");
    unsigned long box = player.waitForBox(kScoreBoxTitle, 60s);
    ASSERT_NE(box, 0u) << "no score box; " << program.howItEnded();
    player.screenshot("03-score-box");
    player.press(box, "Return");
    // The launcher's window returning shows that the score box was answered and the ride has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return !desk.windows(program.pid(), kLauncherTitle).empty(); }, 10s));
    desk.close(player.launcher);
    EXPECT_EQ(program.wait(20s), 0) << program.howItEnded();

    const fs::path settings = config / "sonorail" / "Settings.ini";
    const std::string stored = slurp(settings);
    // The song's score must be the first line after the [Score] header, and its key must be the
    // song's full installed path.
    EXPECT_NE(stored.find("[Score]\n" + song.string() + "="), std::string::npos) << stored;
    EXPECT_NE(stored.find("last_file=" + song.string() + "\n"), std::string::npos) << stored;
    const std::string log = slurp(config / "sonorail" / "sonorail.log");
    EXPECT_NE(log.find("info Window.cpp"), std::string::npos) << "no engine log in " << config / "sonorail";
    EXPECT_EQ(log.find(" error "), std::string::npos) << log;
    // After a full ride and a clean exit, nothing the player owns may appear beside the installed
    // program.
    EXPECT_FALSE(fs::exists(game / "Settings.ini"));
    EXPECT_FALSE(fs::exists(game / "sonorail.log"));
}

}  // namespace
