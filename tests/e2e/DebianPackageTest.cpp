// The Debian package, built from this build tree as `make deb` builds it: its control fields and
// files, what lintian and appstreamcli say of it, a ride of the game unpacked from it, and
// whether what that ride loads is all declared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <queue>
#include <regex>
#include <set>
#include <sstream>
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

// The package names in a control field (Depends, Recommends): every alternative, without
// versions or architecture qualifiers.
std::set<std::string> packageNames(const std::string& field) {
    std::set<std::string> names;
    static const std::regex name("(^|[,|])\\s*([a-z0-9][a-z0-9+.-]*)");
    for (std::sregex_iterator it(field.begin(), field.end(), name), end; it != end; ++it) names.insert((*it)[2]);
    return names;
}

// Every package reachable from these through the Depends and Pre-Depends of what this machine
// has installed, virtual packages through whatever installed package provides them.
std::set<std::string> installedClosure(const std::set<std::string>& start) {
    std::map<std::string, std::string> depends;
    std::map<std::string, std::set<std::string>> providers;
    std::istringstream lines(runCommand({"dpkg-query", "-W", "-f",
                                         "${db:Status-Abbrev}\t${Package}\t${Provides}\t${Depends}, ${Pre-Depends}\n"})
                                 .output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
        if (cells.size() < 4 || cells[0].rfind("ii", 0) != 0) continue;
        depends[cells[1]] += ", " + cells[3];
        for (const std::string& provided : packageNames(cells[2])) providers[provided].insert(cells[1]);
    }
    std::set<std::string> reached;
    std::queue<std::string> waiting;
    for (const std::string& name : start) waiting.push(name);
    while (!waiting.empty()) {
        const std::string name = waiting.front();
        waiting.pop();
        if (!reached.insert(name).second) continue;
        for (const std::string& provider : providers[name]) waiting.push(provider);
        if (depends.count(name) != 0)
            for (const std::string& next : packageNames(depends[name])) waiting.push(next);
    }
    return reached;
}

// Which installed package holds each file, by one dpkg -S for all. With a merged /usr a file
// the loader found under /usr/lib may be registered under /lib, and the other way round.
std::map<fs::path, std::string> owners(const std::set<fs::path>& files) {
    // A spelling dpkg does not know is expected: its complaint is not worth printing.
    std::vector<std::string> command = {"sh", "-c", "dpkg -S \"$@\" 2>/dev/null", "sh"};
    auto spellings = [](const fs::path& file) {
        std::set<std::string> names = {file.string()};
        std::error_code ignored;
        const fs::path real = fs::canonical(file, ignored);
        if (!real.empty()) names.insert(real.string());
        for (std::string name : std::set<std::string>(names)) {
            if (name.rfind("/usr/lib/", 0) == 0) names.insert(name.substr(4));
            if (name.rfind("/lib/", 0) == 0) names.insert("/usr" + name);
        }
        return names;
    };
    for (const fs::path& file : files)
        for (const std::string& name : spellings(file)) command.push_back(name);
    std::map<std::string, std::string> byName;
    std::istringstream lines(runCommand(command).output);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": /");
        if (colon == std::string::npos || line.rfind("diversion", 0) == 0) continue;
        std::string package = line.substr(0, line.find_first_of(":,"));
        byName[line.substr(colon + 2)] = package;
    }
    std::map<fs::path, std::string> found;
    for (const fs::path& file : files)
        for (const std::string& name : spellings(file))
            if (byName.count(name) != 0) found[file] = byName[name];
    return found;
}

class DebianPackage : public ::testing::Test {
protected:
    // Built once for the whole suite: the package takes a while to strip and compress.
    // A package that can't be built fails every test, with cpack's words: a failure in the
    // suite's own set-up would only leave them skipped.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "sonorail-deb-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            failure = new std::string("mkdtemp failed");
            return;
        }
        root = new fs::path(pattern);
        TCommandResult built =
            runCommand({CPACK_PROGRAM, "-G", "DEB", "--config", std::string(SONORAIL_BUILD_DIR) + "/CPackConfig.cmake",
                        "-B", (*root / "out").string()});
        if (built.status == 0)
            for (const auto& entry : fs::directory_iterator(*root / "out"))
                if (entry.path().extension() == ".deb") package = new fs::path(entry.path());
        if (package == nullptr) failure = new std::string("cpack wrote no .deb: " + built.output);
    }
    // The package's files, unpacked into a folder of the suite's own.
    static fs::path unpacked(const std::string& name) {
        const fs::path folder = *root / name;
        TCommandResult extract = runCommand({"dpkg-deb", "-x", package->string(), folder.string()});
        EXPECT_EQ(extract.status, 0) << extract.output;
        return folder;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        if (root != nullptr) fs::remove_all(*root, ignored);
        delete root;
        delete package;
        delete failure;
        root = package = nullptr;
        failure = nullptr;
    }
    void SetUp() override { ASSERT_NE(package, nullptr) << (failure != nullptr ? *failure : std::string()); }

    static fs::path* root;
    static fs::path* package;
    static std::string* failure;
};
fs::path* DebianPackage::root = nullptr;
fs::path* DebianPackage::package = nullptr;
std::string* DebianPackage::failure = nullptr;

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
    for (const char* library : {"libgl1", "libc6", "libqt6widgets6", "libsdl2-2.0-0", "libzip4", "libopenmpt0", "libsndfile1",
                                "libmpg123-0", "libfftw3-single3", "libavformat", "libavcodec", "libswresample"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from: " << depends;
    // Mesa's driver and the launcher's fonts: the game starts without them, but draws the ride
    // slowly or not at all, and the launcher in fonts it was not laid out for. On Wayland, Qt's
    // platform and the decoration plugin: without them the launcher needs XWayland and the
    // ride's window has no title bar.
    const std::set<std::string> recommends = packageNames(field(*package, "Recommends"));
    for (const char* wanted : {"libgl1-mesa-dri", "fonts-dejavu-core", "fonts-dejavu-extra", "fonts-comic-neue",
                               "qt6-wayland", "libdecor-0-plugin-1-cairo"})
        EXPECT_EQ(recommends.count(wanted), 1u) << wanted << " not recommended";
    EXPECT_FALSE(std::regex_search(depends, std::regex("-dev\\b|cmake|gtest|googletest|benchmark|xvfb|ffmpeg \\(")))
        << depends;

    const std::string files = runCommand({"dpkg-deb", "--contents", package->string()}).output;
    for (const char* path :
         {"./usr/games/sonorail -> ../lib/sonorail/sonorail", "./usr/lib/sonorail/sonorail",
          "./usr/lib/sonorail/engine/libVoxlane.so", "./usr/lib/sonorail/audio/libsonorail-ffmpeg.so",
          "./usr/lib/sonorail/data.zip", "./usr/lib/sonorail/music/Sonorail - First Ride.mp3",
          "./usr/lib/sonorail/installed.txt", "./usr/share/applications/sonorail.desktop",
          "./usr/share/icons/hicolor/scalable/apps/sonorail.svg", "./usr/share/mime/packages/sonorail-ride.xml",
          "./usr/share/metainfo/io.github.sonorail.Sonorail.metainfo.xml", "./usr/share/doc/sonorail/copyright",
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

TEST_F(DebianPackage, ItsMetainfoIsValidAndListsWhatTheDesktopEntryOpens) {
    const fs::path files = unpacked("metainfo");
    const fs::path metainfo = files / "usr/share/metainfo/io.github.sonorail.Sonorail.metainfo.xml";
    ASSERT_TRUE(fs::exists(metainfo));
    TCommandResult validated = runCommand({"appstreamcli", "validate", "--no-net", metainfo.string()});
    EXPECT_EQ(validated.status, 0) << validated.output;
    EXPECT_FALSE(std::regex_search(validated.output, std::regex("(^|\n)[EW]: "))) << validated.output;

    const std::string xml = slurp(metainfo);
    const std::string entry = slurp(files / "usr/share/applications/sonorail.desktop");
    EXPECT_NE(xml.find("<launchable type=\"desktop-id\">sonorail.desktop</launchable>"), std::string::npos) << xml;
    std::smatch mimeLine;
    ASSERT_TRUE(std::regex_search(entry, mimeLine, std::regex("\nMimeType=([^\n]*)")));
    std::set<std::string> desktopTypes, metainfoTypes;
    std::istringstream list(mimeLine[1].str());
    for (std::string type; std::getline(list, type, ';');)
        if (!type.empty()) desktopTypes.insert(type);
    static const std::regex mediatype("<mediatype>([^<]+)</mediatype>");
    for (std::sregex_iterator it(xml.begin(), xml.end(), mediatype), end; it != end; ++it) metainfoTypes.insert((*it)[1]);
    EXPECT_FALSE(desktopTypes.empty());
    EXPECT_EQ(metainfoTypes, desktopTypes);
}

// dpkg-shlibdeps sees only what the files are linked against. A ride of the unpacked game on a
// virtual screen, through the FFmpeg plugin and SDL's own choice of audio driver, shows what it
// really opens: every library the loader initialises (LD_DEBUG) and every file mapped while it
// runs (fonts among them). Each must come from a package the game depends on or recommends, or
// one those depend on.
TEST_F(DebianPackage, EverythingARideOpensIsDeclared) {
    const fs::path files = unpacked("opened");
    const fs::path artifacts = artifactFolder("DebianPackageOpened");
    const fs::path song = *root / "opened-song.m4a";
    ASSERT_TRUE(makeSong(*root / "opened-song.mp3", 5));
    // AAC in MP4 is FFmpeg's alone: the plugin and its libraries are loaded for it.
    TCommandResult converted = runCommand({"ffmpeg", "-v", "error", "-y", "-i", (*root / "opened-song.mp3").string(),
                                           "-c:a", "aac", "-b:a", "128k", song.string()});
    ASSERT_EQ(converted.status, 0) << converted.output;

    TDesk desk;
    ASSERT_TRUE(desk.ready()) << "no virtual screen (Xvfb)";
    const fs::path home = *root / "opened-home";
    fs::create_directories(home);
    std::set<fs::path> opened;
    auto ride = [&](const std::string& name, const std::string& audioDriver, bool toTheEnd) {
        auto env = desk.environment();
        env["XDG_CONFIG_HOME"] = (*root / "opened-config").string();
        env["HOME"] = home.string();
        env["SDL_AUDIODRIVER"] = audioDriver;
        env["LD_DEBUG"] = "libs";
        env["LD_DEBUG_OUTPUT"] = (artifacts / ("ld-" + name)).string();
        TProgram program({(files / "usr/games/sonorail").string(), song.string()}, env, artifacts / (name + ".txt"));
        TPlayer player(desk, program, artifacts);
        // Read beside the player's steps, until the program is gone.
        std::atomic<bool> watching = true;
        std::thread watcher([&, pid = program.pid()] {
            while (watching) {
                std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
                for (std::string line; std::getline(maps, line);) {
                    const size_t slash = line.find(" /");
                    if (slash != std::string::npos) opened.insert(line.substr(slash + 1));
                }
                std::this_thread::sleep_for(100ms);
            }
        });
        if (toTheEnd) {
            const unsigned long box = player.waitForBox(kScoreBoxTitle, 90s);
            if (box != 0) {
                player.screenshot(name + "-score-box");
                player.press(box, "Return");
                if (player.waitForLauncher(10s) != 0) desk.close(player.launcher);
            }
            EXPECT_NE(box, 0u) << "no score box after the ride; " << program.howItEnded();
            EXPECT_EQ(program.wait(20s), 0) << program.howItEnded();
        } else {
            // With a sound server the ride plays; without one (a build machine) the launcher says
            // the music could not be played. Either way the audio driver has been tried.
            EXPECT_TRUE(waitUntil([&] {
                return !desk.windows(program.pid(), kScoreBoxTitle).empty() ||
                       slurp(artifacts / (name + ".txt")).find("could not start") != std::string::npos;
            }, 60s)) << program.howItEnded();
        }
        watching = false;
        watcher.join();
    };
    // SDL's own choice of audio driver, as on a player's desktop, then the whole ride (SDL's
    // dummy audio driver: a build machine has no sound card).
    ride("audio", "", false);
    ride("ride", "dummy", true);
    ASSERT_FALSE(HasFailure());

    static const std::regex initialised("calling init: (/\\S+)");
    for (const auto& entry : fs::directory_iterator(artifacts)) {
        if (entry.path().filename().string().rfind("ld-", 0) != 0) continue;
        const std::string log = slurp(entry.path());
        for (std::sregex_iterator it(log.begin(), log.end(), initialised), end; it != end; ++it) opened.insert((*it)[1].str());
    }

    // Shared objects and fonts; the game's own files aside, and the caches and locale data that
    // belong to no package.
    std::set<fs::path> checked;
    static const std::regex wanted("\\.so(\\.[0-9.]+)?$|\\.(ttf|otf|pfb|ttc)$");
    for (const fs::path& file : opened) {
        if (file.string().rfind(files.string(), 0) == 0) continue;
        std::error_code ignored;
        const fs::path real = fs::canonical(file, ignored);
        if (std::regex_search(file.string(), wanted)) checked.insert(real.empty() ? file : real);
    }
    ASSERT_FALSE(checked.empty());
    EXPECT_TRUE(std::any_of(checked.begin(), checked.end(), [](const fs::path& f) {
        return f.filename().string().rfind("libGL", 0) == 0;
    })) << "the ride never loaded libGL";
    EXPECT_TRUE(std::any_of(opened.begin(), opened.end(), [](const fs::path& f) {
        return f.filename() == "libsonorail-ffmpeg.so";
    })) << "the ride never loaded the FFmpeg plugin";

    std::set<std::string> declared = packageNames(field(*package, "Depends"));
    declared.merge(packageNames(field(*package, "Recommends")));
    const std::set<std::string> covered = installedClosure(declared);
    const std::map<fs::path, std::string> owner = owners(checked);
    std::ostringstream list;
    for (const fs::path& file : checked) {
        const auto found = owner.find(file);
        list << file.string() << " " << (found == owner.end() ? "(no package)" : found->second) << "\n";
        if (found == owner.end())
            ADD_FAILURE() << file << " comes from no package";
        else if (covered.count(found->second) == 0)
            ADD_FAILURE() << file << " comes from " << found->second << ", which the package does not declare";
    }
    std::ofstream(artifacts / "opened.txt") << list.str();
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
    const unsigned long ride = player.waitForRide();
    ASSERT_NE(ride, 0u) << "no ride from the unpacked game; " << program.howItEnded();
    player.waitForTunnel(ride);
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
