// What a ride leaves beside its score: the song's history grows by one line a ride, the ghost
// is the best ride on record (replaced only by a better one, and a broken one by any), the next
// ride finds it through a renamed or re-encoded file, and the end box's line says by how much
// a ride beat the song's best.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "records/GhostFile.h"
#include "records/RideRecords.h"
#include "records/FriendRides.h"
#include "records/SongIdentity.h"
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

// A ride that steers one way for `ticks` ticks and ends with `score`.
TRideRecording rideOf(uint32_t ticks, float step, int32_t score) {
    TRideRecording ride;
    float angle = 270.0f;
    for (uint32_t tick = 0; tick < ticks; ++tick, angle += step)
        ride.record(angle, tick + 1 == ticks ? score : static_cast<int32_t>(tick / 10 * 50 % (score + 1)));
    return ride;
}

class RideRecords : public ::testing::Test {
protected:
    std::string music(const std::string& name, unsigned seed) const {
        const fs::path file = folder.path / "music" / name;
        std::mt19937 random(seed);
        std::string bytes(200000, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random());
        spit(file, bytes);
        return file.string();
    }

    // Stores a ride as the launcher does after it.
    TRideStored ride(const std::string& path, const TMusicIdentity& identity, const TRideRecording& recording) {
        TRideStored stored;
        EXPECT_TRUE(book.storeRide(path, recording.finalScore(), identity, nullptr, &stored));
        TRideStats stats;
        stats.starsCaught = 3;
        keepRide(book, settings, stored, recording.finalScore(), recording, stats, ++clock);
        return stored;
    }

    std::shared_ptr<const TRideRecording> ghostFor(const std::string& path, const TMusicIdentity& identity) const {
        return ghostFinderOf(book, settings)(path, identity);
    }

    RideFolder folder;
    CSettingsFile settings{folder.path.string() + "/"};
    CScoreBook book{settings};
    int64_t clock = 1'800'000'000;
};

TEST_F(RideRecords, TheGhostIsTheBestRideOnRecordAndFollowsTheSong) {
    const TMusicIdentity song = madeUpSong(7, 150.0);
    const std::string path = music("song.mp3", 1);
    EXPECT_EQ(ghostFor(path, song), nullptr) << "a song never ridden has no ghost";

    const TRideRecording first = rideOf(400, 6.0f, 900);
    const TRideStored stored = ride(path, song, first);
    ASSERT_FALSE(stored.songId.empty());
    ASSERT_NE(ghostFor(path, song), nullptr);
    EXPECT_EQ(*ghostFor(path, song), first);

    // A worse ride and an equal one leave it; a better one replaces it.
    ride(path, song, rideOf(500, -6.0f, 300));
    ride(path, song, rideOf(450, 0.0f, 900));
    EXPECT_EQ(*ghostFor(path, song), first);
    const TRideRecording better = rideOf(420, -6.0f, 1200);
    ride(path, song, better);
    EXPECT_EQ(*ghostFor(path, song), better);

    // A renamed copy and a re-encoded one (other bytes, the same music) ride against it.
    fs::rename(path, folder.path / "music" / "renamed.mp3");
    EXPECT_EQ(*ghostFor((folder.path / "music" / "renamed.mp3").string(), song), better);
    EXPECT_EQ(*ghostFor(music("song.ogg", 2), song), better);
    // Another song does not.
    EXPECT_EQ(ghostFor(music("other.mp3", 3), madeUpSong(8, 150.0)), nullptr);

    // One history line a ride, in order.
    const std::vector<TRideEntry> rides = book.rides(stored.songId);
    ASSERT_EQ(rides.size(), 4u);
    EXPECT_EQ(rides[0].score, 900);
    EXPECT_EQ(rides[3].score, 1200);
    EXPECT_EQ(rides[3].stats.starsCaught, 3u);
    EXPECT_EQ(fs::directory_iterator(ghostFolderBeside(settings.writePath())) == fs::directory_iterator(), false);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(ghostFolderBeside(settings.writePath())))
        files += entry.path().extension() == ".ghost";
    EXPECT_EQ(files, 1u) << "a song's ghost is replaced, not added to";
}

// A song too short for a fingerprint to compare (the audio library gives a 1-second song one
// word, its opening heard out in silence; 4 s give a dozen) is known by its file: each ride of
// it joins the one history, whatever its score, and another such song keeps its own.
TEST_F(RideRecords, EveryRideOfAShortSongIsInItsHistory) {
    auto shortSong = [](unsigned seed, size_t words, double seconds) {
        TSongPrint print = madeUpPrint(seed);
        print.resize(words);
        return TMusicIdentity{songTextOf(print), seconds};
    };
    struct Case {
        const char* what;
        TMusicIdentity song, other;
    };
    const Case cases[] = {
        {"1 s", shortSong(21, 1, 1.0), shortSong(22, 1, 1.0)},
        {"4 s", shortSong(23, 12, 4.0), shortSong(24, 12, 4.0)},
        {"5 s", shortSong(25, 19, 5.0), shortSong(26, 19, 5.0)},
    };
    unsigned seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = music(std::string(c.what) + ".ogg", ++seed);
        const std::string otherPath = music(std::string(c.what) + " other.ogg", ++seed);
        const TRideStored first = ride(path, c.song, rideOf(60, 6.0f, 0));
        ASSERT_FALSE(first.songId.empty()) << "a scored ride of a short song has a song record";
        EXPECT_EQ(ride(path, c.song, rideOf(60, -6.0f, 50)).songId, first.songId);
        EXPECT_EQ(ride(path, c.song, rideOf(60, 0.0f, 0)).songId, first.songId);
        const std::vector<TRideEntry> rides = book.rides(first.songId);
        ASSERT_EQ(rides.size(), 3u);
        EXPECT_EQ(rides[0].score, 0);
        EXPECT_EQ(rides[1].score, 50);
        // What Scores... finds for the file, and the ghost the next ride races.
        EXPECT_EQ(book.songIdOfFile(path), first.songId);
        ASSERT_NE(ghostFor(path, c.song), nullptr);
        EXPECT_EQ(ghostFor(path, c.song)->finalScore(), 50);

        // Another short song, even one of the same words, is another file: a song of its own.
        const TRideStored other = ride(otherPath, c.other, rideOf(60, 6.0f, 100));
        EXPECT_NE(other.songId, first.songId);
        EXPECT_NE(ride(otherPath, c.song, rideOf(60, 6.0f, 150)).songId, first.songId);
        EXPECT_EQ(book.rides(first.songId).size(), 3u);
    }
}

TEST_F(RideRecords, ABrokenGhostGivesWayToTheNextRide) {
    const TMusicIdentity song = madeUpSong(9, 200.0);
    const std::string path = music("song.flac", 4);
    const TRideStored stored = ride(path, song, rideOf(300, 6.0f, 2000));
    const std::optional<uint32_t> number = songNumberOf(stored.songId);
    ASSERT_TRUE(number);
    spit(ghostFileIn(ghostFolderBeside(settings.writePath()), *number), "not a ghost at all");
    EXPECT_EQ(ghostFor(path, song), nullptr) << "a broken ghost is skipped";
    const TRideRecording next = rideOf(310, -6.0f, 100);
    ride(path, song, next);
    ASSERT_NE(ghostFor(path, song), nullptr);
    EXPECT_EQ(*ghostFor(path, song), next);
}

TEST_F(RideRecords, AGhostLeftFromALostSongsFileIsNotTheNewSongs) {
    // Songs.ini was lost, Ghosts/ was not: its song 1 was another song, ridden far better.
    const TRideRecording stranger = rideOf(900, 6.0f, 50000);
    ASSERT_TRUE(writeGhostFile(ghostFileIn(ghostFolderBeside(settings.writePath()), 1), 1, stranger));
    const TMusicIdentity song = madeUpSong(11, 180.0);
    const std::string path = music("new.mp3", 5);
    EXPECT_EQ(ghostFor(path, song), nullptr) << "a song never ridden raced another's ghost";
    const TRideRecording first = rideOf(300, -6.0f, 250);
    const TRideStored stored = ride(path, song, first);
    ASSERT_EQ(stored.songId, "1");
    EXPECT_TRUE(stored.newSong);
    ASSERT_NE(ghostFor(path, song), nullptr);
    EXPECT_EQ(*ghostFor(path, song), first);
    EXPECT_FALSE(ride(path, song, rideOf(300, 0.0f, 100)).newSong);
    EXPECT_EQ(*ghostFor(path, song), first) << "a worse ride of a known song replaced its ghost";
}

// A friend's ride of a song the player picked but never rode: the song gets its record, and what
// a lost Songs.ini left under that number (a ghost, a top ride, a friend's ride, at any level)
// goes, so the new song races none of it. A song already known keeps everything it has.
TEST_F(RideRecords, ASongRecordedForAFriendsRideStartsClean) {
    const std::string folderOf = settings.writePath();
    const fs::path ghost = ghostFileIn(ghostFolderBeside(folderOf), 1, TRideLevel::Intense);
    ASSERT_TRUE(writeGhostFile(ghost.string(), 1, rideOf(900, 6.0f, 50000)));
    const fs::path top = topRideFileIn(topRidesFolderBeside(folderOf), 1, TRideLevel::Standard, TRideEntry{5, 50000, {}});
    ASSERT_TRUE(writeGhostFile(top.string(), 1, rideOf(900, 6.0f, 50000)));
    const fs::path friends = friendRidesFolderBeside(folderOf);
    spit(friends / "song-1-1.sonorail-ride", "another song's");
    spit(friends / "song-2-1.sonorail-ride", "song 2's");

    const TMusicIdentity song = madeUpSong(12, 180.0);
    const std::string path = music("picked.ogg", 6);
    const std::string songId = recordSongOfFriendsRide(book, settings, path, song);
    ASSERT_EQ(songId, "1");
    EXPECT_FALSE(fs::exists(ghost));
    EXPECT_FALSE(fs::exists(top));
    EXPECT_FALSE(fs::exists(friends / "song-1-1.sonorail-ride"));
    EXPECT_TRUE(fs::exists(friends / "song-2-1.sonorail-ride")) << "another number's ride went too";
    EXPECT_EQ(book.bestScore(path), kNeverRidden) << "recording the song gave it a score";

    // Known now: a friend's ride kept under it stays when the song is recorded again, and the
    // player's first ride of the song is no new song that would clear it.
    spit(friends / "song-1-2.sonorail-ride", "kept");
    EXPECT_EQ(recordSongOfFriendsRide(book, settings, path, song), "1");
    EXPECT_FALSE(ride(path, song, rideOf(300, 6.0f, 250)).newSong);
    EXPECT_TRUE(fs::exists(friends / "song-1-2.sonorail-ride"));
}

TEST(RideRecordsText, TheNewBestLineAndSongNumbers) {
    struct Case {
        bool hadBest;
        int32_t previous;
        int32_t score;
        const char* line;
    };
    const Case cases[] = {
        {false, kNeverRidden, 500, ""},
        {true, 900, 900, ""},
        {true, 900, 850, ""},
        {true, 100, 1300, "New best: +1,200 over your last best"},
        {true, -50, 20, "New best: +70 over your last best"},
        {true, 0, 1234567, "New best: +1,234,567 over your last best"},
        {true, INT32_MIN, INT32_MAX, "New best: +4,294,967,295 over your last best"},
    };
    for (const Case& c : cases) {
        TRideStored stored;
        stored.hadBest = c.hadBest;
        stored.previousBest = c.previous;
        EXPECT_EQ(newBestLine(stored, c.score), c.line) << c.previous << " then " << c.score;
    }
    EXPECT_EQ(songNumberOf("1"), 1u);
    EXPECT_EQ(songNumberOf("4294967295"), 4294967295u);
    for (const char* id : {"", "0", "01", "-3", "4294967296", "12a", " 5", "99999999999"})
        EXPECT_FALSE(songNumberOf(id)) << '"' << id << '"';
}

}  // namespace
