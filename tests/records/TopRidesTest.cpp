// Each song's top rides keep their recordings: exactly the top ten of a level have a file, each
// reads back as the ride it names, a ride pushed out takes its file with it, the levels keep
// theirs apart, a best ride from before is found as the ghost, a new song's number starts
// clean, and files that are not ours are never touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "records/GhostFile.h"
#include "records/RideRecords.h"
#include "records/TopRides.h"
#include "tests/fakes/RideFolder.h"
#include "tests/records/MadeUpSongs.h"

namespace fs = std::filesystem;

namespace {

void spit(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A ride of `ticks` ticks, steering by `step` a tick, that ends on `score`.
TRideRecording rideOf(uint32_t ticks, float step, int32_t score) {
    TRideRecording ride;
    float angle = 90.0f;
    for (uint32_t tick = 0; tick < ticks; ++tick, angle += step)
        ride.record(angle, tick + 1 == ticks ? score : static_cast<int32_t>(tick / 7 * 50));
    return ride;
}

class TopRides : public ::testing::Test {
protected:
    TopRides() { spit(path, noise(120000, 5)); }

    // A ride of the song at a level, stored as the launcher stores it; its recording steers by
    // a step of its own so that no two rides' files could pass for each other.
    TRideEntry ride(int32_t score, TRideLevel level = TRideLevel::Standard) {
        const CScoreBook at(settings, level);
        const TRideRecording recording = rideOf(200 + static_cast<uint32_t>(recordings.size()),
                                                static_cast<float>(recordings.size() % 13) - 6.0f, score);
        EXPECT_TRUE(at.storeRide(path, score, song, nullptr, &stored));
        TRideStats stats;
        stats.wallsHit = static_cast<uint32_t>(recordings.size());
        keepRide(at, settings, stored, score, recording, stats, ++clock);
        recordings.push_back(recording);
        return TRideEntry{clock, score, stats};
    }

    // The names of the files in Rides/.
    std::set<std::string> files() const {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(topRidesFolderBeside(settings.writePath()), error))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::string nameOf(const TRideEntry& entry, TRideLevel level = TRideLevel::Standard) const {
        return fs::path(topRideFileIn("", 1, level, entry)).filename().string();
    }

    RideFolder folder;
    CSettingsFile settings{folder.path.string() + "/"};
    CScoreBook book{settings};
    const TMusicIdentity song = madeUpSong(17, 200.0);
    const std::string path = (folder.path / "music" / "song.ogg").string();
    TRideStored stored;
    std::vector<TRideRecording> recordings;  // each ride's, in order
    int64_t clock = 1'800'000'000;
};

TEST(TopRideFiles, NamesSayTheSongTheLevelWhenTheRideEndedAndItsScore) {
    struct Case {
        uint32_t song;
        TRideLevel level;
        int64_t ended;
        int32_t score;
        const char* name;
    };
    const Case cases[] = {
        {1, TRideLevel::Standard, 1800000000, 1200, "song-1-1800000000-1200.ghost"},
        {42, TRideLevel::Relaxed, 0, 0, "song-42-relaxed-0-0.ghost"},
        {4294967295u, TRideLevel::Intense, kLatestRideTime, -100, "song-4294967295-intense-253402300799--100.ghost"},
        {7, TRideLevel::Standard, 5, INT32_MIN, "song-7-5--2147483648.ghost"},
    };
    for (const Case& c : cases) {
        TRideEntry ride;
        ride.time = c.ended;
        ride.score = c.score;
        EXPECT_EQ(topRideFileIn("/p/Rides", c.song, c.level, ride), std::string("/p/Rides/") + c.name);
    }
    EXPECT_EQ(topRidesFolderBeside("/home/me/.config/sonorail/Settings.ini"), "/home/me/.config/sonorail/Rides");
}

TEST_F(TopRides, TheTopTenHaveTheirRecordingAndARidePushedOutLosesIt) {
    // Twelve rides; the two 300s tie for tenth place, which goes to the earlier one.
    const int32_t scores[] = {500, 1200, 300, 900, 1500, 100, 700, 1100, 1300, 300, 800, 1000};
    std::vector<TRideEntry> rides;
    for (int32_t score : scores) rides.push_back(ride(score));
    ASSERT_EQ(stored.songId, "1");
    const std::set<size_t> outside = {5, 9};  // the 100 and the later 300

    std::set<std::string> expected;
    for (size_t i = 0; i < rides.size(); ++i) {
        SCOPED_TRACE(i);
        const std::optional<TRideRecording> recording = topRideRecording(settings, "1", TRideLevel::Standard, rides[i]);
        if (outside.count(i) != 0) {
            EXPECT_FALSE(recording);
            continue;
        }
        expected.insert(nameOf(rides[i]));
        ASSERT_TRUE(recording);
        EXPECT_EQ(*recording, recordings[i]);
    }
    EXPECT_EQ(files(), expected);

    // Files that are not ours stay whatever becomes of the rides they look like.
    const fs::path ridesFolder = topRidesFolderBeside(settings.writePath());
    const std::vector<std::string> foreign = {
        "notes.txt", "song-1-1800000003-0300.ghost", "song-1-1800000003-300.ghost.bak",
        "song-1-1800000003-+300.ghost", "song-1-calm-1800000003-300.ghost", "song-01-1800000003-300.ghost",
        "song-1-1800000003-300-x.ghost", "Song-1-1800000003-300.ghost", "song-1-1800000006--0.ghost",
    };
    for (const std::string& name : foreign) spit(ridesFolder / name, "someone else's");
    fs::create_directories(ridesFolder / "song-1-1800000001-1.ghost");  // a folder of that name

    // 2000 pushes the earlier 300 out; a ride that ties the new tenth place does not get in.
    rides.push_back(ride(2000));
    rides.push_back(ride(500));
    EXPECT_FALSE(topRideRecording(settings, "1", TRideLevel::Standard, rides[2]));
    EXPECT_FALSE(topRideRecording(settings, "1", TRideLevel::Standard, rides.back()));
    ASSERT_TRUE(topRideRecording(settings, "1", TRideLevel::Standard, rides[12]));
    EXPECT_EQ(*topRideRecording(settings, "1", TRideLevel::Standard, rides[12]), recordings[12]);
    expected.erase(nameOf(rides[2]));
    expected.insert(nameOf(rides[12]));
    for (const std::string& name : foreign) expected.insert(name);
    expected.insert("song-1-1800000001-1.ghost");
    EXPECT_EQ(files(), expected);
    for (const std::string& name : foreign) {
        std::ifstream in(ridesFolder / name);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "someone else's") << name;
    }
    // The ghost is still the best ride's alone.
    EXPECT_EQ(readGhostFile(ghostFileIn(ghostFolderBeside(settings.writePath()), 1), 1), recordings[12]);
}

TEST_F(TopRides, EachLevelKeepsItsOwnTopTen) {
    std::vector<TRideEntry> standard;
    for (int32_t score : {400, 600}) standard.push_back(ride(score));
    std::vector<TRideEntry> relaxed;
    for (int i = 0; i < 11; ++i) relaxed.push_back(ride(1000 + 100 * i, TRideLevel::Relaxed));
    const TRideEntry intense = ride(-100, TRideLevel::Intense);

    // Relaxed's first ride was pushed out by its eleventh; Standard's two and Intense's one stay.
    std::set<std::string> expected = {nameOf(standard[0]), nameOf(standard[1]), nameOf(intense, TRideLevel::Intense)};
    for (size_t i = 1; i < relaxed.size(); ++i) expected.insert(nameOf(relaxed[i], TRideLevel::Relaxed));
    EXPECT_EQ(files(), expected);
    EXPECT_EQ(topRideRecording(settings, "1", TRideLevel::Relaxed, relaxed[10]), recordings[12]);
    EXPECT_EQ(topRideRecording(settings, "1", TRideLevel::Intense, intense), recordings[13]);
    EXPECT_EQ(topRideRecording(settings, "1", TRideLevel::Standard, standard[0]), recordings[0]);
    // A ride is looked for at its own level only.
    EXPECT_FALSE(topRideRecording(settings, "1", TRideLevel::Standard, relaxed[10]));
    EXPECT_FALSE(topRideRecording(settings, "1", TRideLevel::Relaxed, standard[1]));
    for (const char* id : {"", "0", "2", "x"}) EXPECT_FALSE(topRideRecording(settings, id, TRideLevel::Standard, standard[1]));
}

// Rides stored before the top rides were kept: the history has them, Rides/ does not, and the
// best of them is the song's ghost.
TEST_F(TopRides, ABestRideFromBeforeIsFoundAsTheGhost) {
    const CScoreBook intenseBook(settings, TRideLevel::Intense);
    const CScoreBook* const books[] = {&book, &intenseBook};
    for (const CScoreBook* at : books) {
        SCOPED_TRACE(rideLevelName(at->level()));
        ASSERT_TRUE(at->storeRide(path, 2500, song, nullptr, &stored));
        ASSERT_EQ(stored.songId, "1");
        const TRideEntry best{1'700'000'000, 2500, {}}, worse{1'700'000'100, 800, {}};
        ASSERT_TRUE(at->appendRide("1", best));
        ASSERT_TRUE(at->appendRide("1", worse));
        const TRideRecording ghost = rideOf(300, 6.0f, 2500);
        ASSERT_TRUE(writeGhostFile(ghostFileIn(ghostFolderBeside(settings.writePath()), 1, at->level()), 1, ghost));

        EXPECT_EQ(topRideRecording(settings, "1", at->level(), best), ghost);
        EXPECT_FALSE(topRideRecording(settings, "1", at->level(), worse)) << "a worse ride had the ghost";

        // The next ride, worse than the ghost, keeps its own file and leaves the old best found.
        stored.newSong = false;  // a ride of a song recorded long before
        const TRideRecording next = rideOf(250, -6.0f, 1000);
        keepRide(*at, settings, stored, 1000, next, {}, 1'800'000'000);
        EXPECT_EQ(topRideRecording(settings, "1", at->level(), TRideEntry{1'800'000'000, 1000, {}}), next);
        EXPECT_EQ(topRideRecording(settings, "1", at->level(), best), ghost);
    }
    // The other level's ghost is not this level's.
    EXPECT_FALSE(topRideRecording(settings, "1", TRideLevel::Relaxed, TRideEntry{1'700'000'000, 2500, {}}));
}

TEST_F(TopRides, ANewSongsNumberLosesTheFilesOfTheSongThatHadIt) {
    // Songs.ini was lost, Rides/ was not: its song 1 was another song.
    const fs::path ridesFolder = topRidesFolderBeside(settings.writePath());
    TRideEntry old{1'700'000'000, 9000, {}};
    ASSERT_TRUE(writeGhostFile(topRideFileIn(ridesFolder, 1, TRideLevel::Standard, old), 1, rideOf(50, 6.0f, 9000)));
    ASSERT_TRUE(writeGhostFile(topRideFileIn(ridesFolder, 1, TRideLevel::Relaxed, old), 1, rideOf(50, 6.0f, 9000)));
    ASSERT_TRUE(writeGhostFile(topRideFileIn(ridesFolder, 1, TRideLevel::Intense, old), 1, rideOf(50, 6.0f, 9000)));
    ASSERT_TRUE(writeGhostFile(topRideFileIn(ridesFolder, 12, TRideLevel::Standard, old), 12, rideOf(50, 6.0f, 9000)));
    spit(ridesFolder / "song-1.txt", "not ours");

    const TRideEntry first = ride(300, TRideLevel::Relaxed);
    ASSERT_EQ(stored.songId, "1");
    ASSERT_TRUE(stored.newSong);
    EXPECT_EQ(files(), (std::set<std::string>{nameOf(first, TRideLevel::Relaxed), "song-1.txt",
                                              fs::path(topRideFileIn("", 12, TRideLevel::Standard, old)).filename().string()}));
    EXPECT_FALSE(topRideRecording(settings, "1", TRideLevel::Standard, old));

    // The same for a number given by hand.
    forgetTopRides(settings, 12);
    EXPECT_EQ(files(), (std::set<std::string>{nameOf(first, TRideLevel::Relaxed), "song-1.txt"}));
}

// A ride that could not join the history says nothing about the top: every file stays.
TEST_F(TopRides, AHistoryThatCantBeWrittenLeavesTheFilesAsTheyAre) {
    const TRideEntry first = ride(700);
    const TRideEntry second = ride(900);
    const std::set<std::string> before = files();
    ASSERT_EQ(before.size(), 2u);
    // Songs.ini made a folder's name: no ride can be added, and it can't be read either.
    fs::remove(book.songsPath());
    fs::create_directories(book.songsPath());
    testing::internal::CaptureStderr();
    keepRide(book, settings, stored, 1000, rideOf(100, 6.0f, 1000), {}, ++clock);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(files(), before);
    fs::remove(book.songsPath());
    EXPECT_TRUE(topRideRecording(settings, "1", TRideLevel::Standard, first));
    EXPECT_TRUE(topRideRecording(settings, "1", TRideLevel::Standard, second));
}

}  // namespace
