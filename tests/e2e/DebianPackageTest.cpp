// The Debian package, built from this build tree as `make deb` builds it: its control fields and
// files, what lintian says of it, and a ride of the game unpacked from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "tests/e2e/Desk.h"
#include "tests/e2e/GameCopy.h"
#include "tests/e2e/Player.h"

using namespace std::chrono_literals;

namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// One field of the package's control file.
std::string field(const fs::path& package, const std::string& name) {
    return trimmed(runCommand({"dpkg-deb", "--field", package.string(), name}).output);
}

class DebianPackage : public ::testing::Test {
protected:
    // Built once for the whole suite: the package takes a while to strip and compress.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "sonorail-deb-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = new fs::path(pattern);
        TCommandResult built =
            runCommand({CPACK_PROGRAM, "-G", "DEB", "--config", std::string(SONORAIL_BUILD_DIR) + "/CPackConfig.cmake",
                        "-B", (*root / "out").string()});
        ASSERT_EQ(built.status, 0) << built.output;
        for (const auto& entry : fs::directory_iterator(*root / "out"))
            if (entry.path().extension() == ".deb") package = new fs::path(entry.path());
        ASSERT_NE(package, nullptr) << "cpack wrote no .deb: " << built.output;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        if (root != nullptr) fs::remove_all(*root, ignored);
        delete root;
        delete package;
        root = package = nullptr;
    }
    void SetUp() override { ASSERT_NE(package, nullptr); }

    static fs::path* root;
    static fs::path* package;
};
fs::path* DebianPackage::root = nullptr;
fs::path* DebianPackage::package = nullptr;

TEST_F(DebianPackage, NamesItselfAndItsDependenciesAndHoldsTheGame) {
    const std::string architecture = trimmed(runCommand({"dpkg", "--print-architecture"}).output);
    EXPECT_EQ(package->filename().string(), "sonorail_" SONORAIL_VERSION "_" + architecture + ".deb");
    EXPECT_EQ(field(*package, "Package"), "sonorail");
    EXPECT_EQ(field(*package, "Version"), SONORAIL_VERSION);
    EXPECT_EQ(field(*package, "Architecture"), architecture);
    EXPECT_EQ(field(*package, "Section"), "games");
    EXPECT_FALSE(field(*package, "Maintainer").empty());
    EXPECT_FALSE(field(*package, "Description").empty());

    // What dpkg-shlibdeps found in the program, the engine and the FFmpeg plugin; nothing that
    // is only needed to build.
    const std::string depends = field(*package, "Depends");
    for (const char* library : {"libc6", "libqt6widgets6", "libsdl2-2.0-0", "libzip4", "libopenmpt0", "libsndfile1",
                                "libmpg123-0", "libfftw3-single3", "libavformat", "libavcodec", "libswresample"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from: " << depends;
    EXPECT_FALSE(std::regex_search(depends, std::regex("-dev\\b|cmake|gtest|googletest|benchmark|xvfb|ffmpeg \\(")))
        << depends;

    const std::string files = runCommand({"dpkg-deb", "--contents", package->string()}).output;
    for (const char* path :
         {"./usr/games/sonorail -> ../lib/sonorail/sonorail", "./usr/lib/sonorail/sonorail",
          "./usr/lib/sonorail/engine/libVoxlane.so", "./usr/lib/sonorail/audio/libsonorail-ffmpeg.so",
          "./usr/lib/sonorail/data.zip", "./usr/lib/sonorail/music/Sonorail - First Ride.mp3",
          "./usr/lib/sonorail/installed.txt", "./usr/share/applications/sonorail.desktop",
          "./usr/share/icons/hicolor/scalable/apps/sonorail.svg", "./usr/share/doc/sonorail/copyright",
          "./usr/share/doc/sonorail/changelog.gz", "./usr/share/man/man6/sonorail.6.gz"})
        EXPECT_NE(files.find(path), std::string::npos) << path << " is not in the package:\n" << files;
    // Nothing of the build machine leaks in.
    EXPECT_EQ(files.find("/usr/local"), std::string::npos) << files;
    EXPECT_EQ(files.find(SONORAIL_BUILD_DIR), std::string::npos) << files;
}

TEST_F(DebianPackage, LintianFindsNoErrors) {
    TCommandResult lint = runCommand({"lintian", "--allow-root", package->string()});
    EXPECT_EQ(std::regex_search(lint.output, std::regex("(^|\n)E: ")), false) << lint.output;
    EXPECT_EQ(lint.status, 0) << lint.output;
}

TEST_F(DebianPackage, TheUnpackedGameRidesToItsScore) {
    const fs::path unpacked = *root / "unpacked";
    TCommandResult extract = runCommand({"dpkg-deb", "-x", package->string(), unpacked.string()});
    ASSERT_EQ(extract.status, 0) << extract.output;
    const std::string entry = slurp(unpacked / "usr/share/applications/sonorail.desktop");
    EXPECT_NE(entry.find("Exec=\"/usr/games/sonorail\""), std::string::npos) << entry;

    TDesk desk;
    ASSERT_TRUE(desk.ready()) << "no virtual screen (Xvfb)";
    const fs::path artifacts = artifactFolder("DebianPackage");
    const fs::path game = unpacked / "usr/lib/sonorail";
    // A short cut of the demo song, listed first, to keep the ride short.
    const fs::path song = game / "music" / "A short ride.mp3";
    ASSERT_TRUE(makeSong(song, 5));
    const fs::path config = *root / "config", home = *root / "home";
    fs::create_directories(home);
    auto env = desk.environment();
    env["XDG_CONFIG_HOME"] = config.string();
    env["HOME"] = home.string();
    TProgram program({(unpacked / "usr/games/sonorail").string()}, env, artifacts / "output.txt");
    TPlayer player(desk, program, artifacts);
    ASSERT_NE(player.waitForLauncher(), 0u) << "the unpacked launcher never showed; " << program.howItEnded();
    player.selectFirstFile();
    player.pressStart();
    ASSERT_NE(player.waitForRide(), 0u) << "no ride from the unpacked game; " << program.howItEnded();
    std::this_thread::sleep_for(2s);
    player.screenshot("01-ride");
    unsigned long box = player.waitForBox(kScoreBoxTitle, 60s);
    ASSERT_NE(box, 0u) << "no score box; " << program.howItEnded();
    player.screenshot("02-score-box");
    player.press(box, "Return");
    ASSERT_TRUE(waitUntil([&] { return !desk.windows(program.pid(), kLauncherTitle).empty(); }, 10s));
    desk.close(player.launcher);
    EXPECT_EQ(program.wait(20s), 0) << program.howItEnded();
    // Settings and scores in the player's configuration folder, as for any installed copy.
    EXPECT_NE(slurp(config / "sonorail" / "Settings.ini").find("[Score]\n" + song.string() + "="), std::string::npos);
    EXPECT_FALSE(fs::exists(game / "Settings.ini"));
}

}  // namespace
