// Where Settings.ini lives and how music paths become score keys.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "records/SettingsFile.h"
#include "platform/PlayerFiles.h"
#include "tests/fakes/RideFolder.h"
#include "tests/fakes/Unprivileged.h"
#include "tests/records/TextFiles.h"

namespace {

// The cases show which characters scoreKey escapes as %XX: '=', '%', CR, LF, whitespace at either
// end, '[' or ';' at the start, and bytes that are not valid UTF-8. Valid UTF-8 and '[' or ';'
// elsewhere pass through unchanged.
TEST(ScoreKey, OnlyTheCharactersThatWouldBreakALineAreEscaped) {
    struct Case {
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {"/music/a song.mp3", "/music/a song.mp3"},
        {"/music/Ünïcødé ♫.mp3", "/music/Ünïcødé ♫.mp3"},
        {"/music/a=b.mp3", "/music/a%3Db.mp3"},
        {"/music/100%.mp3", "/music/100%25.mp3"},
        {"/music/100%3D.mp3", "/music/100%253D.mp3"},
        {"/music/two\nlines\r.mp3", "/music/two%0Alines%0D.mp3"},
        {"[odd].mp3", "%5Bodd].mp3"},
        {";odd.mp3", "%3Bodd.mp3"},
        {"/music/[x];y.mp3", "/music/[x];y.mp3"},
        {" padded.mp3\t", "%20padded.mp3%09"},
        // Bytes that are not UTF-8 (a Latin-1 name; a cut-off, an overlong and a surrogate form).
        {"/music/caf\xE9.ogg", "/music/caf%E9.ogg"},
        {"/music/\xC3(\xC0\xAF\xED\xA0\x80.mp3", "/music/%C3(%C0%AF%ED%A0%80.mp3"},
        {"/music/\xF0\x9F\x8E\xB5.mp3", "/music/\xF0\x9F\x8E\xB5.mp3"},
    };
    // Because '%' itself is escaped, keys stay one-to-one: "100%3D" becomes "100%253D", which
    // cannot clash with "100=", whose key is "100%3D".
    for (const Case& c : cases) EXPECT_EQ(CSettingsFile::scoreKey(c.path), c.key) << c.path;
}

TEST(ScoreStore, EveryOddPathKeepsItsOwnScore) {
    RideFolder folder;
    CSettingsFile settings(folder.path.string() + "/");
    // The pairs are built to collide under weaker escaping or case folding: "100%3D" with "100=",
    // "Song" with "song", and Latin-1 "caf\xE9" with a literal "caf%E9".
    const char* paths[] = {"/m/a=b.mp3", "/m/100%.mp3",      "/m/100%3D.mp3",   "/m/100=.mp3",
                           "/m/x\ny.mp3", "[odd].mp3",        ";odd.mp3",        " padded.mp3 ",
                           "/m/Song.mp3", "/m/song.mp3",      "/m/caf\xE9.mp3", "/m/caf\xE8.mp3",
                           "/m/caf%E9.mp3"};
    int32_t score = 0;
    // The 13 paths get the distinct scores 50, 100, …, 650, so any two keys that merged would show
    // up as a wrong score in the lookup loop.
    for (const char* path : paths) ASSERT_TRUE(settings.scoreStore(path, score += 50)) << path;
    score = 0;
    for (const char* path : paths) EXPECT_EQ(settings.scoreLookup(path), score += 50) << path;
    // A path never stored and an empty path both come back as -1.
    EXPECT_EQ(settings.scoreLookup("/m/never.mp3"), -1);
    EXPECT_EQ(settings.scoreLookup(""), -1);
}

// A read-only program folder holding a read-only Settings.ini forces the settings into the XDG
// config folder, in a "sonorail" subfolder, while the shipped file stays readable and unchanged.
TEST(SettingsLocation, AReadOnlyProgramFolderKeepsTheSettingsInTheConfigFolder) {
    RideFolder program, config;
    spit(program.path / "Settings.ini", "[Score]\n/m/old.mp3=700\n");
    // Both the file and its folder are made read-only, and the config folder is opened to every
    // user because the lambda below runs through runUnprivileged.
    chmod((program.path / "Settings.ini").c_str(), 0444);  // shipped read-only: the copy is the player's
    chmod(program.path.c_str(), 0555);
    chmod(config.path.c_str(), 0777);
    const std::string configFile = (config.path / "sonorail" / "Settings.ini").string();
    setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
    // The first scoreStore already moves the writes to configFile, and 700 still reading back
    // afterwards shows that the shipped entries were copied across.
    EXPECT_TRUE(runUnprivileged([&] {
        CSettingsFile settings(program.path.string() + "/");
        // The shipped file is read until something has been written; then its entries come along.
        return settings.readPath() == (program.path / "Settings.ini").string() &&
               settings.scoreLookup("/m/old.mp3") == 700 && settings.scoreStore("/m/new.mp3", 350) &&
               settings.writeSystem("fscr", "0") && settings.readPath() == configFile &&
               settings.scoreLookup("/m/new.mp3") == 350 && settings.scoreLookup("/m/old.mp3") == 700;
    }));
    // The copy keeps the shipped line first, appends the new score after it, and writes the
    // [System] section after a blank line.
    EXPECT_EQ(slurp(configFile), "[Score]\n/m/old.mp3=700\n/m/new.mp3=350\n\n[System]\nfscr=0\n");
    EXPECT_EQ(slurp(program.path / "Settings.ini"), "[Score]\n/m/old.mp3=700\n");

    // Without XDG_CONFIG_HOME the folder is ~/.config.
    const std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";
    // With XDG_CONFIG_HOME unset, writePath falls back to $HOME/.config/sonorail/Settings.ini.
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", config.path.c_str(), 1);
    EXPECT_TRUE(runUnprivileged([&] {
        CSettingsFile settings(program.path.string() + "/");
        return settings.writePath() == (config.path / ".config" / "sonorail" / "Settings.ini").string();
    }));
    // HOME and the program folder's permissions are restored for the tests that follow.
    setenv("HOME", home.c_str(), 1);
    chmod(program.path.c_str(), 0755);
}

TEST(SettingsLocation, AnInstalledCopyKeepsTheSettingsInTheConfigFolderEvenWhereItCouldWrite) {
    RideFolder program, config;
    // The marker file alone makes the folder an installed copy, so writes go to the config folder
    // even though this folder is writable.
    spit(program.path / kInstalledMarker, "installed\n");
    setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
    CSettingsFile settings(program.path.string() + "/");
    ASSERT_TRUE(settings.scoreStore("/m/song.mp3", 350));
    EXPECT_EQ(slurp(config.path / "sonorail" / "Settings.ini"), "[Score]\n/m/song.mp3=350\n");
    EXPECT_FALSE(std::filesystem::exists(program.path / "Settings.ini"));
    EXPECT_EQ(platformPlayerFolder(program.path.string() + "/"), config.path.string() + "/sonorail/");

    // The same folder without the marker is a copy run where it was unpacked.
    std::filesystem::remove(program.path / kInstalledMarker);
    // writePath checks for the marker on each call, so the same settings object now points back at
    // the program folder.
    EXPECT_EQ(settings.writePath(), (program.path / "Settings.ini").string());
    EXPECT_EQ(platformPlayerFolder(program.path.string() + "/"), program.path.string() + "/");
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
