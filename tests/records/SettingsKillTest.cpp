// Settings.ini when a launcher dies in the middle of a write, and when two launchers write at
// once. The writers are real processes (tests/records/writer) using the launcher's own code.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "records/SettingsFile.h"
#include "tests/fakes/RideFolder.h"
#include "tests/records/TextFiles.h"
#include "tests/records/WriterProcess.h"

namespace {

namespace fs = std::filesystem;

// Starts the writer with the arguments after the folder; its stdout comes back through *output.
pid_t startWriter(const std::string& folder, const std::vector<std::string>& arguments, int* output) {
    std::vector<std::string> words{folder};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return startWriterProcess(SETTINGS_WRITER, words, output);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Starts two writers at once and waits for both; true when both started and ended well.
bool writeTogether(const std::string& folder, const std::vector<std::string>& first,
                   const std::vector<std::string>& second) {
    int outputs[2] = {-1, -1};
    const pid_t writers[2] = {startWriter(folder, first, &outputs[0]), startWriter(folder, second, &outputs[1])};
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        if (outputs[i] >= 0) close(outputs[i]);
        ok = writers[i] > 0 && exitStatus(writers[i]) == 0 && ok;
    }
    return ok;
}

std::string song(int round) { return "/music/song" + std::to_string(round) + ".ogg"; }

TEST(SettingsKill, AKillDuringAWriteLeavesTheOldOrTheNewFileAndNoPileOfTemporaries) {
    RideFolder folder;
    const std::string programFolder = folder.path.string() + "/";
    const fs::path file = folder.path / "Settings.ini";
    std::mt19937 random(18);
    std::uniform_int_distribution<int> delay(0, 4000);  // microseconds into the writing
    size_t lastSize = 0;
    int lastRounds = 0;
    for (int kill = 1; kill <= 300; ++kill) {
        int output = -1;
        const pid_t pid = startWriter(programFolder, {"forever"}, &output);
        ASSERT_GT(pid, 0);
        // Wait until it is writing, so that the kill lands among the writes, not before them.
        const bool started = killWhileWriting(pid, output, delay(random));
        ASSERT_EQ(exitStatus(pid), 128 + SIGKILL) << "kill " << kill;
        ASSERT_TRUE(started) << "kill " << kill;

        // Whole: only complete lines, every round up to the stored count with its score, and
        // never shorter than before (every round only adds to the file).
        const std::string text = slurp(file);
        ASSERT_FALSE(text.empty()) << "kill " << kill;
        ASSERT_EQ(text.back(), '\n') << "kill " << kill;
        ASSERT_GE(text.size(), lastSize) << "kill " << kill;
        const std::vector<std::string> lines = linesOf(text);
        const std::set<std::string> lineSet(lines.begin(), lines.end());
        for (const std::string& line : lines)
            ASSERT_TRUE(line.empty() || line == "[System]" || line == "[Score]" || line.find('=') != std::string::npos)
                << "kill " << kill << ": " << line;
        CSettingsFile settings(programFolder);
        const int rounds = settings.readSystemInt("Rounds", 0);
        ASSERT_GE(rounds, std::max(lastRounds, 1)) << "kill " << kill;
        for (int round = 1; round <= rounds; ++round)
            ASSERT_TRUE(lineSet.count(song(round) + "=" + std::to_string(round))) << "kill " << kill << ", " << round;
        const std::string choice = settings.readSystemString("Song", "");
        ASSERT_TRUE(choice == song(rounds) || choice == song(rounds + 1)) << "kill " << kill << ": " << choice;
        lastSize = text.size();
        lastRounds = rounds;

        // At most the one temporary file a killed write leaves, which the next write replaces.
        for (const auto& entry : fs::directory_iterator(folder.path))
            ASSERT_TRUE(entry.path() == file || entry.path().filename() == "Settings.ini.tmp") << entry.path();
    }
    // A write that finishes takes the leftover with it.
    int output = -1;
    const pid_t pid = startWriter(programFolder, {"songs", "last", "1"}, &output);
    ASSERT_GT(pid, 0);
    close(output);
    ASSERT_EQ(exitStatus(pid), 0);
    EXPECT_FALSE(fs::exists(folder.path / "Settings.ini.tmp"));
    EXPECT_EQ(CSettingsFile(programFolder).scoreLookup("/music/last1.ogg"), 1);
}

TEST(SettingsKill, TwoLaunchersStoringAtOnceBothKeepTheirScores) {
    RideFolder folder;
    const std::string programFolder = folder.path.string() + "/";
    constexpr int kSongs = 40;
    ASSERT_TRUE(writeTogether(programFolder, {"songs", "a", std::to_string(kSongs)},
                              {"songs", "b", std::to_string(kSongs)}));
    CSettingsFile settings(programFolder);
    for (const char* name : {"a", "b"})
        for (int i = 1; i <= kSongs; ++i)
            EXPECT_EQ(settings.scoreLookup("/music/" + std::string(name) + std::to_string(i) + ".ogg"), i) << name << i;
    EXPECT_FALSE(fs::exists(folder.path / "Settings.ini.tmp"));
}

// The same song from two launchers: one climbs through low scores while the other stores a few
// high ones. A low score decided on an old reading must not land over a high one stored since.
TEST(SettingsKill, TwoLaunchersStoringTheSameSongKeepTheBestScore) {
    constexpr int kRounds = 5, kHigh = 1000000, kHighWrites = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        RideFolder folder;
        const std::string programFolder = folder.path.string() + "/";
        const std::string music = "/music/shared.ogg";
        ASSERT_TRUE(writeTogether(programFolder, {"climb", music, "1", "150"},
                                  {"climb", music, std::to_string(kHigh), std::to_string(kHighWrites)}));
        EXPECT_EQ(CSettingsFile(programFolder).scoreLookup(music), kHigh + kHighWrites - 1);
    }
}

}  // namespace
