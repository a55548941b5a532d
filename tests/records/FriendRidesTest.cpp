// Friends' rides the player opened: kept per song and level, the last opened the rival, the same
// ride opened twice kept once, ten at most; a store that fails leaves everything as it was, a
// rival file is never taken for a path, and the next ride finds its rival by the music itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "records/FriendRides.h"
#include "records/RideRecords.h"
#include "tests/fakes/RideFolder.h"
#include "tests/fakes/Unprivileged.h"
#include "tests/records/GhostFileRides.h"
#include "tests/records/MadeUpSongs.h"

namespace fs = std::filesystem;

namespace {

void spit(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file in a folder and what it holds.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = slurp(entry.path());
    return files;
}

// A friend's ride of made-up song 1 that ends on `score`.
TSentRide friendsRide(const std::string& name, int32_t score, int64_t endedAt = 1'765'000'000,
                      TRideLevel level = TRideLevel::Standard) {
    TSentRide ride;
    ride.riderName = name;
    ride.level = level;
    ride.recording = scriptedRide(static_cast<uint32_t>(score) + 1, 400);
    ride.recording.record(ride.recording.angleAt(ride.recording.tickCount() - 1), score);
    ride.score = score;
    ride.endedAt = endedAt;
    ride.songPrint = songTextOf(madeUpPrint(1));
    ride.songSeconds = 150.0;
    return ride;
}

std::vector<int32_t> scoresOf(const std::vector<TFriendRide>& rides) {
    std::vector<int32_t> scores;
    for (const TFriendRide& ride : rides) scores.push_back(ride.ride.score);
    return scores;
}

class FriendRides : public ::testing::Test {
protected:
    fs::path friends() const { return friendRidesFolderBeside(settings.readPath()); }

    std::string music(const std::string& name, unsigned seed) const {
        const fs::path file = folder.path / "music" / name;
        spit(file, noise(200000, seed));
        return file.string();
    }

    RideFolder folder;
    CSettingsFile settings{folder.path.string() + "/"};
    CScoreBook book{settings};
};

TEST_F(FriendRides, TheLastOpenedIsTheRivalAndTheSameRideIsKeptOnce) {
    const auto standard = TRideLevel::Standard;
    EXPECT_TRUE(friendRides(settings, "1", standard).empty());
    EXPECT_FALSE(rivalRide(settings, "1", standard));

    const TSentRide ann = friendsRide("Ann", 500), bob = friendsRide("Bob", 900);
    std::string why;
    ASSERT_TRUE(storeFriendRide(settings, "1", ann, &why)) << why;
    EXPECT_EQ(friends(), folder.path / "Friends");
    ASSERT_TRUE(fs::exists(friends() / "song-1-1.sonorail-ride"));
    ASSERT_TRUE(rivalRide(settings, "1", standard));
    EXPECT_EQ(rivalRide(settings, "1", standard)->ride, ann);
    ASSERT_TRUE(storeFriendRide(settings, "1", bob, &why)) << why;
    EXPECT_EQ(rivalRide(settings, "1", standard)->ride, bob);

    std::vector<TFriendRide> rides = friendRides(settings, "1", standard);
    ASSERT_EQ(rides.size(), 2u);
    EXPECT_EQ(rides[0].ride, bob) << "best first";
    EXPECT_TRUE(rides[0].rival);
    EXPECT_EQ(rides[1].ride, ann);
    EXPECT_FALSE(rides[1].rival);
    EXPECT_EQ(rides[1].file, "song-1-1.sonorail-ride");

    // Ann's ride opened again is the one stored, made the rival; the same ride ended at another
    // time is another ride.
    ASSERT_TRUE(storeFriendRide(settings, "1", ann));
    EXPECT_EQ(friendRides(settings, "1", standard).size(), 2u);
    EXPECT_EQ(rivalRide(settings, "1", standard)->file, "song-1-1.sonorail-ride");
    TSentRide annAgain = ann;
    annAgain.endedAt += 60;
    ASSERT_TRUE(storeFriendRide(settings, "1", annAgain));
    EXPECT_EQ(scoresOf(friendRides(settings, "1", standard)), (std::vector<int32_t>{900, 500, 500}));
    EXPECT_EQ(rivalRide(settings, "1", standard)->ride, annAgain);

    // Chosen by the player: one of them, or none; never a name that is not one of them.
    EXPECT_TRUE(chooseRival(settings, "1", standard, rides[0].file));
    EXPECT_EQ(rivalRide(settings, "1", standard)->ride, bob);
    for (const char* name : {"song-1-9.sonorail-ride", "../Settings.ini", "song-1-1.sonorail-ride/..",
                             "song-11-1.sonorail-ride", "song-1-intense-1.sonorail-ride", "song-1-01.sonorail-ride"})
        EXPECT_FALSE(chooseRival(settings, "1", standard, name)) << name;
    EXPECT_EQ(rivalRide(settings, "1", standard)->ride, bob);
    EXPECT_TRUE(chooseRival(settings, "1", standard, ""));
    EXPECT_FALSE(rivalRide(settings, "1", standard));
    EXPECT_EQ(friendRides(settings, "1", standard).size(), 3u);

    // Each level keeps its own, by the ride's own level.
    const TSentRide intense = friendsRide("Cy", 700, 1'765'000'000, TRideLevel::Intense);
    ASSERT_TRUE(storeFriendRide(settings, "1", intense));
    EXPECT_TRUE(fs::exists(friends() / "song-1-intense-1.sonorail-ride"));
    EXPECT_EQ(rivalRide(settings, "1", TRideLevel::Intense)->ride, intense);
    EXPECT_TRUE(friendRides(settings, "1", TRideLevel::Relaxed).empty());
    EXPECT_EQ(friendRides(settings, "1", standard).size(), 3u);
    EXPECT_FALSE(rivalRide(settings, "1", standard));

    // No song record to keep it with, or a ride no file could hold: refused with a reason.
    TSentRide nameless = bob;
    nameless.riderName = "\x1B[31m";
    const std::pair<std::string, TSentRide> refused[] = {
        {"", bob}, {"0", bob}, {"../1", bob}, {"x", bob}, {"1", nameless}};
    for (const auto& [songId, ride] : refused) {
        why.clear();
        EXPECT_FALSE(storeFriendRide(settings, songId, ride, &why)) << songId;
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(friendRides(settings, "1", standard).size(), 3u);
}

TEST_F(FriendRides, AnEleventhDropsTheOldestStored) {
    // Scores that do not follow the order they were stored in: the oldest goes, not the worst.
    const int32_t scores[] = {600, 100, 1100, 300, 800, 200, 1000, 400, 700, 900, 500, 50};
    for (size_t i = 0; i < std::size(scores); ++i)
        ASSERT_TRUE(storeFriendRide(settings, "1", friendsRide("Ann", scores[i], 1'765'000'000 + i)));
    const std::vector<TFriendRide> rides = friendRides(settings, "1", TRideLevel::Standard);
    EXPECT_EQ(scoresOf(rides), (std::vector<int32_t>{1100, 1000, 900, 800, 700, 500, 400, 300, 200, 50}));
    EXPECT_EQ(rivalRide(settings, "1", TRideLevel::Standard)->ride.score, 50);
    EXPECT_EQ(rivalRide(settings, "1", TRideLevel::Standard)->file, "song-1-12.sonorail-ride");
    EXPECT_FALSE(fs::exists(friends() / "song-1-1.sonorail-ride"));
    EXPECT_FALSE(fs::exists(friends() / "song-1-2.sonorail-ride"));
    EXPECT_EQ(contentsOf(friends()).size(), kFriendRidesKept + 1) << "ten rides and the rival file";
}

// What is in the folder is read as outside input: a broken ride is left out (and left alone),
// and a rival file naming anything but one of the song's rides names none.
TEST_F(FriendRides, StrangeFilesInTheFolderAreLeftAloneAndNeverTakenForPaths) {
    ASSERT_TRUE(storeFriendRide(settings, "1", friendsRide("Ann", 500)));
    ASSERT_TRUE(storeFriendRide(settings, "11", friendsRide("Bob", 600)));
    spit(friends() / "song-1-7.sonorail-ride", "Sonorail ride\nversion=1\n");
    spit(friends() / "song-1-x.sonorail-ride", encodeRideFile(friendsRide("Eve", 5000)));
    spit(friends() / "notes.txt", "mine");
    spit(folder.path / "outside.sonorail-ride", encodeRideFile(friendsRide("Eve", 5000)));
    fs::create_directories(friends() / "song-1-8.sonorail-ride");

    const std::vector<TFriendRide> rides = friendRides(settings, "1", TRideLevel::Standard);
    ASSERT_EQ(rides.size(), 1u);
    EXPECT_EQ(rides[0].ride.riderName, "Ann");
    EXPECT_EQ(slurp(friends() / "song-1-7.sonorail-ride"), "Sonorail ride\nversion=1\n");

    const std::string strangeRivals[] = {"../outside.sonorail-ride", "/etc/passwd", "song-1-x.sonorail-ride",
                                         "song-11-1.sonorail-ride", "song-1-8.sonorail-ride",
                                         "song-1-7.sonorail-ride", "song-1-1.sonorail-ride\n",
                                         std::string("song-1-1.sonorail-ride\0junk", 27), std::string(300, 'a')};
    for (const std::string& named : strangeRivals) {
        spit(friends() / "song-1.rival", named + "\n");
        EXPECT_FALSE(rivalRide(settings, "1", TRideLevel::Standard)) << named;
        for (const TFriendRide& ride : friendRides(settings, "1", TRideLevel::Standard)) EXPECT_FALSE(ride.rival);
    }
    // A FIFO is read without waiting for a writer that never comes.
    fs::remove(friends() / "song-1.rival");
    ASSERT_EQ(mkfifo((friends() / "song-1.rival").c_str(), 0600), 0);
    EXPECT_FALSE(rivalRide(settings, "1", TRideLevel::Standard));
    fs::remove(friends() / "song-1.rival");
    spit(friends() / "song-1.rival", "song-1-1.sonorail-ride\n");
    ASSERT_TRUE(rivalRide(settings, "1", TRideLevel::Standard));
    EXPECT_EQ(rivalRide(settings, "1", TRideLevel::Standard)->ride.riderName, "Ann");

    // A new ride counts on from the highest number there, the broken one's too.
    ASSERT_TRUE(storeFriendRide(settings, "1", friendsRide("Cy", 700)));
    EXPECT_TRUE(fs::exists(friends() / "song-1-8.sonorail-ride/"));
    EXPECT_TRUE(fs::exists(friends() / "song-1-9.sonorail-ride"));
}

TEST_F(FriendRides, AStoreThatFailsChangesNothing) {
    const TSentRide ann = friendsRide("Ann", 500), bob = friendsRide("Bob", 900);
    ASSERT_TRUE(storeFriendRide(settings, "1", ann));
    ASSERT_TRUE(storeFriendRide(settings, "1", bob));
    // Readable by anyone, writable by nobody but the owner; the child below is not the owner.
    chmod(folder.path.c_str(), 0777);
    chmod(friends().c_str(), 0555);
    const std::map<std::string, std::string> before = contentsOf(friends());
    EXPECT_TRUE(runUnprivileged([&] {
        std::string newWhy, againWhy;
        // A new ride, and one stored already (which would only become the rival).
        return !storeFriendRide(settings, "1", friendsRide("Cy", 700), &newWhy) && !newWhy.empty() &&
               !storeFriendRide(settings, "1", ann, &againWhy) && !againWhy.empty() &&
               !chooseRival(settings, "1", TRideLevel::Standard, "") &&
               friendRides(settings, "1", TRideLevel::Standard).size() == 2 &&
               rivalRide(settings, "1", TRideLevel::Standard)->ride == bob;
    }));
    chmod(friends().c_str(), 0755);
    EXPECT_EQ(contentsOf(friends()), before);
    EXPECT_EQ(rivalRide(settings, "1", TRideLevel::Standard)->ride, bob);
}

TEST_F(FriendRides, TheNextRideFindsItsRivalByTheMusic) {
    const TMusicIdentity song = madeUpSong(1, 150.0);
    const std::string path = music("song.mp3", 1);
    const TRivalFinder finder = rivalFinderOf(book, settings);
    EXPECT_EQ(finder(path, song), nullptr) << "a song without a record has no rival";

    TRideStored stored;
    ASSERT_TRUE(book.storeRide(path, 100, song, nullptr, &stored));
    const std::string songId = stored.songId;
    ASSERT_FALSE(songId.empty());
    EXPECT_EQ(finder(path, song), nullptr) << "a song without friends' rides has no rival";
    const TSentRide ann = friendsRide("Ann", 800);
    ASSERT_TRUE(storeFriendRide(settings, songId, ann));

    // The player's copy in another format, under another name: the same music.
    for (const std::string& copy : {path, music("other name.ogg", 2)}) {
        const std::shared_ptr<const TRivalGhost> rival = finder(copy, song);
        ASSERT_NE(rival, nullptr) << copy;
        EXPECT_EQ(rival->recording, ann.recording);
        EXPECT_EQ(rival->name, "Ann");
    }
    EXPECT_EQ(finder(music("another song.mp3", 3), madeUpSong(2, 150.0)), nullptr);

    // At another level the ride has no rival until a ride of that level is opened.
    book.setLevel(TRideLevel::Relaxed);
    EXPECT_EQ(finder(path, song), nullptr);
    ASSERT_TRUE(storeFriendRide(settings, songId, friendsRide("Bob", 300, 1'765'000'000, TRideLevel::Relaxed)));
    ASSERT_NE(finder(path, song), nullptr);
    EXPECT_EQ(finder(path, song)->name, "Bob");
    ASSERT_TRUE(chooseRival(settings, songId, TRideLevel::Relaxed, ""));
    EXPECT_EQ(finder(path, song), nullptr) << "no rival chosen";
}

TEST_F(FriendRides, ForgettingASongNumberTakesItsRidesAtEveryLevelAndNoOthers) {
    for (TRideLevel level : kRideLevels) {
        ASSERT_TRUE(storeFriendRide(settings, "1", friendsRide("Ann", 500, 1'765'000'000, level)));
        ASSERT_TRUE(storeFriendRide(settings, "11", friendsRide("Bob", 600, 1'765'000'000, level)));
    }
    spit(friends() / "notes.txt", "mine");
    forgetFriendRides(settings, 1);
    for (TRideLevel level : kRideLevels) {
        EXPECT_TRUE(friendRides(settings, "1", level).empty());
        EXPECT_FALSE(rivalRide(settings, "1", level));
        EXPECT_EQ(friendRides(settings, "11", level).size(), 1u);
        EXPECT_TRUE(rivalRide(settings, "11", level));
    }
    EXPECT_EQ(contentsOf(friends()).size(), 7u) << "song 11's three rides and rivals, and notes.txt";
    forgetFriendRides(settings, 2);  // nothing of its number: nothing happens
    EXPECT_EQ(contentsOf(friends()).size(), 7u);
}

}  // namespace
