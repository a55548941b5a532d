// The score book: a best score follows its song through a rename, a move and a new encoding,
// never goes to another song, leaves the "Score" section as it always was, and lives with song
// records it can't read.
#include <chromaprint.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "records/ScoreBook.h"
#include "records/SongIdentity.h"
#include "tests/fakes/RideFolder.h"
#include "tests/records/CorpusFingerprints.h"
#include "tests/records/MadeUpSongs.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void spit(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

TMusicIdentity identityOf(const TSongPrint& print, double seconds) { return {songTextOf(print), seconds}; }

// A new encoding of a made-up song: the same words a few steps later with up to one bit in
// sixteen flipped (two encodings of it then differ in about one bit in nine, as far as the
// corpus's Opus and trimmed FLAC), and a length a little off.
TMusicIdentity reEncoded(const TSongPrint& print, double seconds, unsigned seed) {
    std::mt19937 random(seed);
    TSongPrint changed(print.begin() + 8, print.end());
    for (uint32_t& word : changed)
        for (int flips = 0; flips < 2; ++flips) word ^= 1u << (random() % 32);
    return identityOf(changed, seconds - 0.7);
}

class ScoreBook : public ::testing::Test {
protected:
    fs::path music(const std::string& name) const { return folder.path / "music" / name; }

    RideFolder folder;
    CSettingsFile settings{folder.path.string() + "/"};
    CScoreBook book{settings};
};

TEST_F(ScoreBook, ARenamedMovedOrCopiedFileKeepsItsBestScoreWithoutARide) {
    const std::string bytes = noise(300000, 1);
    spit(music("song.mp3"), bytes);
    const TSongPrint print = madeUpPrint(1);
    int32_t best = 0;
    ASSERT_TRUE(book.storeRide(music("song.mp3"), 640, identityOf(print, 120.0), &best));
    EXPECT_EQ(best, 640);

    struct Case {
        const char* what;
        std::string bytes;
        fs::path path;
        int32_t best;
    };
    std::string changedStart = bytes, changedEnd = bytes;
    changedStart[10] ^= 1;
    changedEnd[bytes.size() - 10] ^= 1;
    const Case cases[] = {
        {"renamed", bytes, music("Song (old).mp3"), 640},
        {"moved to another folder", bytes, folder.path / "elsewhere" / "deep" / "song.mp3", 640},
        {"another file of the same size", noise(bytes.size(), 2), music("other.mp3"), kNeverRidden},
        {"its tags edited at the start", changedStart, music("tagged.mp3"), kNeverRidden},
        {"its tags edited at the end", changedEnd, music("tagged2.mp3"), kNeverRidden},
        {"one byte longer", bytes + 'x', music("longer.mp3"), kNeverRidden},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        spit(c.path, c.bytes);
        paths.push_back(c.path.string());
        EXPECT_EQ(book.bestScore(c.path.string()), c.best) << c.what;
    }
    fs::remove(music("song.mp3"));  // the file it was ridden from is gone: a true rename
    const std::vector<int32_t> scores = book.bestScores(paths);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(scores[i], cases[i].best) << cases[i].what;

    // A ride of the renamed file beats the best: the song and the new path keep the new one.
    ASSERT_TRUE(book.storeRide(paths[0], 900, identityOf(print, 120.0), &best));
    EXPECT_EQ(best, 900);
    EXPECT_EQ(book.bestScore(paths[1]), 900);

    // A best below zero is a best all the same, also under a new name.
    const std::string wallSong = noise(200000, 3);
    spit(music("walls.ogg"), wallSong);
    ASSERT_TRUE(book.storeRide(music("walls.ogg"), -100, identityOf(madeUpPrint(2), 90.0), &best));
    EXPECT_EQ(best, -100);
    spit(music("walls again.ogg"), wallSong);
    EXPECT_EQ(book.bestScore(music("walls again.ogg")), -100);
    EXPECT_EQ(book.bestScores({music("walls again.ogg")}), std::vector<int32_t>{-100});
}

TEST_F(ScoreBook, ANewEncodingTakesTheSongsBestAtItsFirstRideAndTheRecordFollowsIt) {
    const TSongPrint print = madeUpPrint(3);
    spit(music("song.mp3"), noise(200000, 3));
    spit(music("song.flac"), noise(900000, 4));
    spit(music("other.ogg"), noise(100000, 5));
    ASSERT_TRUE(book.storeRide(music("song.mp3"), 500, identityOf(print, 120.0)));
    EXPECT_EQ(book.bestScore(music("song.flac")), kNeverRidden);  // no ride has heard it yet

    struct Ride {
        const char* what;
        std::string path;
        int32_t score;
        TMusicIdentity identity;
        int32_t shown;  // what the label shows after it
    };
    const Ride rides[] = {
        {"the FLAC, a worse ride", music("song.flac"), 200, reEncoded(print, 120.0, 1), 500},
        {"the FLAC, a better ride", music("song.flac"), 700, reEncoded(print, 120.0, 2), 700},
        {"the MP3 again, a worse ride", music("song.mp3"), 100, identityOf(print, 120.0), 700},
        // Another song of the same length shares nothing.
        {"another song", music("other.ogg"), 50, identityOf(madeUpPrint(6), 120.0), 50},
        // The same music at another length is another mix, not this song; the file's entry
        // keeps its best as always, but the new song's record only its own.
        {"a longer mix", music("other.ogg"), 40, identityOf(print, 140.0), 50},
        // Without the identity the book does not guess: only this file's own best counts.
        {"the FLAC, unknown identity", music("song.flac"), 10, TMusicIdentity{}, 700},
        {"the other file, unknown identity", music("other.ogg"), 10, TMusicIdentity{}, 50},
    };
    for (const Ride& ride : rides) {
        int32_t shown = 0;
        ASSERT_TRUE(book.storeRide(ride.path, ride.score, ride.identity, &shown)) << ride.what;
        EXPECT_EQ(shown, ride.shown) << ride.what;
        EXPECT_EQ(settings.scoreLookup(ride.path), ride.shown) << ride.what;
    }
    // The MP3's own entry took the song's best at its last ride.
    EXPECT_EQ(settings.scoreLookup(music("song.mp3")), 700);
    const std::string songs = slurp(book.songsPath());
    EXPECT_EQ(book.songsPath(), (folder.path / "Songs.ini").string());
    EXPECT_NE(songs.find("1=700,120.000,"), std::string::npos) << songs;
    EXPECT_NE(songs.find("," + music("song.flac").string() + "\n"), std::string::npos) << songs;  // its last path
    EXPECT_NE(songs.find("2=50,"), std::string::npos) << songs;
    EXPECT_NE(songs.find("3=40,140.000,"), std::string::npos) << songs;
    EXPECT_EQ(songs.find("4="), std::string::npos) << songs;
}

// Two songs of the corpus and their new encodings, fingerprinted by bench_score_identity: each
// encoding finds its own song, never the other. The two are mixes of one tune of equal length,
// the closest wrong pair the corpus holds.
TEST_F(ScoreBook, TwoCorpusSongsNeverShareAScore) {
    // Each song's versions come one after the other, every ride a little better than the last,
    // and the second song's scores all below the first's: a shared record would show the first
    // song's best for the second.
    std::string song;
    int32_t best = 0, score = 1000;
    for (const TCorpusFingerprint& version : kCorpusFingerprints) {
        SCOPED_TRACE(std::string(version.song) + ", " + version.version);
        const bool first = version.song != song;
        song = version.song;
        score = first ? score / 2 : score + 10;
        best = first ? score : std::max(best, score);
        const fs::path path = music(song + " " + version.version);
        spit(path, noise(1000 + static_cast<size_t>(score), static_cast<unsigned>(score)));
        int32_t shown = 0;
        ASSERT_TRUE(book.storeRide(path.string(), score, {version.fingerprint, version.seconds}, &shown));
        EXPECT_EQ(shown, best);
    }
    const std::string songs = slurp(book.songsPath());
    EXPECT_NE(songs.find("2="), std::string::npos) << songs;
    EXPECT_EQ(songs.find("3="), std::string::npos) << songs;
}

std::string cheapKeyText(const fs::path& file) {
    const CScoreBook::TCheapKey key = *CScoreBook::cheapKeyOf(file.string());
    char line[64];
    std::snprintf(line, sizeof line, "%llu,%016llx,", static_cast<unsigned long long>(key.size),
                  static_cast<unsigned long long>(key.hash));
    return line;
}

// Songs.ini as the launcher wrote it while its fingerprints were Chromaprint's compact text, here
// those of two corpus songs as rides made them. Its records are found as before, and the first
// ride stored rewrites each in our text: the same words, every other byte as it was.
TEST_F(ScoreBook, RecordsInChromaprintsTextAreFoundAndRewrittenInOursAtTheNextRide) {
    const TCorpusFingerprint& song = kCorpusFingerprints[0];
    const TCorpusFingerprint& reEncoding = kCorpusFingerprints[1];
    const TCorpusFingerprint& other = kCorpusFingerprints[4];
    ASSERT_EQ(std::string(song.song), reEncoding.song);
    ASSERT_NE(std::string(song.song), other.song);
    spit(music("area1.mod"), noise(40000, 21));
    spit(music("renamed.mod"), noise(40000, 21));
    auto bookWith = [&](const std::string& songText, const std::string& otherText) {
        return "[Songs]\n1=700,84.480," + songText + "," + music("area1.mod").string() + "\n" +
               "2=-20,84.4801," + otherText + ",/m/mix, the second.mod\n" +
               "3=5,60.000,!!!broken!!!,/m/x.mp3\n; mine\n\n[Files]\n" + music("area1.mod").string() + "=" +
               cheapKeyText(music("area1.mod")) + "1\n";
    };
    const std::string before = bookWith(song.fingerprint, other.fingerprint);
    spit(book.songsPath(), before);

    // Reading finds the song and writes nothing.
    EXPECT_EQ(book.bestScore(music("renamed.mod")), 700);
    EXPECT_EQ(slurp(book.songsPath()), before);

    // A ride with no identity ties itself to its song through the file's record, and the book's
    // first write converts every record it can read.
    testing::internal::CaptureStderr();
    int32_t shown = 0;
    ASSERT_TRUE(book.storeRide(music("area1.mod"), 100, TMusicIdentity{}, &shown));
    EXPECT_EQ(shown, 700);
    const std::string ours = songTextOf(songPrintOf(song.fingerprint));
    const std::string othersOurs = songTextOf(songPrintOf(other.fingerprint));
    ASSERT_EQ(ours.rfind("raw1:", 0), 0u);
    EXPECT_EQ(songPrintOf(ours), songPrintOf(song.fingerprint));
    EXPECT_EQ(slurp(book.songsPath()), bookWith(ours, othersOurs));

    // A new encoding, fingerprinted as the audio library now gives it, still finds its song; the
    // other song keeps what it had.
    spit(music("area1.ogg"), noise(60000, 22));
    ASSERT_TRUE(book.storeRide(music("area1.ogg"), 50, {songTextOf(songPrintOf(reEncoding.fingerprint)), reEncoding.seconds},
                               &shown));
    EXPECT_EQ(shown, 700);
    const std::string after = slurp(book.songsPath());
    EXPECT_NE(after.find("1=700,84.580,raw1:"), std::string::npos) << after;
    EXPECT_NE(after.find("2=-20,84.4801," + othersOurs + ",/m/mix, the second.mod\n"), std::string::npos) << after;
    EXPECT_NE(after.find("3=5,60.000,!!!broken!!!,/m/x.mp3\n; mine\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("4="), std::string::npos) << after;
    testing::internal::GetCapturedStderr();
}

// Settings.ini as the launcher wrote it before the book: a ride's score went through
// CSettingsFile::scoreStore alone. The book must leave the same bytes, whatever it finds.
TEST_F(ScoreBook, TheScoreSectionIsWrittenExactlyAsBefore) {
    const std::string start =
        "; mine\r\n[System]\r\nres=2\r\nlast_dir=/home/me/Music\r\n\r\n[Score]\r\n/m/old.mp3=350\r\n";
    struct Ride {
        std::string path;
        int32_t score;
    };
    const std::vector<Ride> rides = {
        {"/m/old.mp3", 200},       {"/m/old.mp3", 400},   {"/m/a=b.mp3", 10},  {" padded.mp3 ", 20},
        {"/m/caf\xE9.ogg", 30},    {"/m/Old.mp3", 5},     {"/m/new.mp3", 0},   {"/m/new.mp3", 0},
    };
    RideFolder before;
    spit(before.path / "Settings.ini", start);
    CSettingsFile old(before.path.string() + "/");
    for (const Ride& ride : rides) ASSERT_TRUE(old.scoreStore(ride.path, ride.score));

    spit(folder.path / "Settings.ini", start);
    unsigned seed = 10;
    for (const Ride& ride : rides) {
        // Every ride another song, and one with no identity: none of them has a best elsewhere.
        const TMusicIdentity identity = seed % 3 == 0 ? TMusicIdentity{} : identityOf(madeUpPrint(seed), 100.0 + seed);
        ++seed;
        ASSERT_TRUE(book.storeRide(ride.path, ride.score, identity));
    }
    EXPECT_EQ(slurp(folder.path / "Settings.ini"), slurp(before.path / "Settings.ini"));
}

TEST_F(ScoreBook, ABrokenOrForeignRecordIsSkippedWithALogLineAndNothingIsLost) {
    const TSongPrint print = madeUpPrint(7);
    const std::string text = songTextOf(print);
    const std::string songPath = music("song.mp3").string();
    spit(songPath, noise(50000, 7));
    const std::string good = "1=300,120.000," + text + "," + songPath + "\n";
    const std::string fileKey = cheapKeyText(songPath);
    // An encoding of another algorithm: Chromaprint decodes it, but its words mean something else.
    std::string otherAlgorithm;
    {
        char* encoded = nullptr;
        int size = 0;
        ASSERT_EQ(chromaprint_encode_fingerprint(print.data(), static_cast<int>(print.size()),
                                                 CHROMAPRINT_ALGORITHM_TEST1, &encoded, &size, 1), 1);
        otherAlgorithm.assign(encoded, static_cast<size_t>(size));
        chromaprint_dealloc(encoded);
    }
    const std::string reEncodedPath = music("song.flac").string();
    spit(reEncodedPath, noise(80000, 8));

    struct Case {
        const char* what;
        std::string section;  // the broken record's section and line
        std::string line;
    };
    const Case cases[] = {
        {"a score that is no number", "Songs", "9=lots,120.000," + text + ",/m/a.mp3"},
        {"a score beyond 32 bits", "Songs", "9=-2147483649,120.000," + text + ",/m/a.mp3"},
        {"a score out of range", "Songs", "9=2147483648,120.000," + text + ",/m/a.mp3"},
        {"no length", "Songs", "9=10,," + text + ",/m/a.mp3"},
        {"a length of nothing", "Songs", "9=10,0," + text + ",/m/a.mp3"},
        {"a length out of range", "Songs", "9=10,1e99," + text + ",/m/a.mp3"},
        {"a length that is not a number", "Songs", "9=10,nan," + text + ",/m/a.mp3"},
        {"a fingerprint that does not decode", "Songs", "9=10,120.000,!!!not base64!!!,/m/a.mp3"},
        {"another algorithm's fingerprint", "Songs", "9=10,120.000," + otherAlgorithm + ",/m/a.mp3"},
        {"too few fields", "Songs", "9=10,120.000"},
        {"no path", "Songs", "9=10,120.000," + text + ","},
        {"some other program's entry", "Songs", "title=My Song"},
        {"a size that is no number", "Files", "/m/b.mp3=big,0123456789abcdef,1"},
        {"a short hash", "Files", "/m/b.mp3=50000,abc,1"},
        {"a song that is not recorded", "Files", "/m/b.mp3=50000,0123456789abcdef,77"},
        {"its own path, with no song", "Files", reEncodedPath + "=" + fileKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(folder.path / "Settings.ini");
        const std::string before = "[Songs]\n" + good + (c.section == "Songs" ? c.line + "\n" : "") +
                                   "\n[Files]\n" + (c.section == "Files" ? c.line + "\n" : "") + "; kept\n";
        spit(book.songsPath(), before);

        // The song's best is still found for a re-encoding, and the broken line is said once.
        testing::internal::CaptureStderr();
        int32_t shown = 0;
        ASSERT_TRUE(book.storeRide(reEncodedPath, 100, reEncoded(print, 120.0, 3), &shown));
        book.bestScores({songPath, reEncodedPath});
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown, 300);
        // Ours is one line, whatever else may speak.
        std::vector<std::string> ours;
        std::istringstream lines(said);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Sonorail: ", 0) == 0) ours.push_back(line);
        ASSERT_EQ(ours.size(), 1u) << said;
        EXPECT_NE(ours[0].find(c.line.substr(0, c.line.find('='))), std::string::npos) << ours[0];

        // Nothing of the file was lost or changed but the good record, and the broken line is
        // where it was.
        const std::string after = slurp(book.songsPath());
        EXPECT_NE(after.find(c.line + "\n"), std::string::npos) << after;
        EXPECT_NE(after.find("; kept\n"), std::string::npos) << after;
        EXPECT_NE(after.find("1=300,"), std::string::npos) << after;
    }
}

TEST_F(ScoreBook, AFileOfSongsThatCantBeWrittenLosesNoScore) {
    // Not a text file: the book reads nothing from it and never writes into it.
    const std::string foreign = std::string("\0\x01binary[Songs]\n1=5", 18);
    spit(book.songsPath(), foreign);
    spit(music("song.mp3"), noise(1000, 9));
    testing::internal::CaptureStderr();
    int32_t shown = 0;
    EXPECT_TRUE(book.storeRide(music("song.mp3"), 250, identityOf(madeUpPrint(9), 60.0), &shown));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, 250);
    EXPECT_EQ(settings.scoreLookup(music("song.mp3")), 250);
    EXPECT_EQ(slurp(book.songsPath()), foreign);
    EXPECT_EQ(said.rfind("Sonorail: ", 0), 0u) << said;
}

// A song recorded before any ride (a friend's ride of it opened) is the record its first ride
// then scores: no best at any level until then, no second record, and no score of another
// record touched.
TEST_F(ScoreBook, ARecordedSongIsTheRecordItsFirstRideScores) {
    const TSongPrint print = madeUpPrint(31);
    spit(music("known.mp3"), noise(150000, 30));
    ASSERT_TRUE(book.storeRide(music("known.mp3"), 1200, identityOf(madeUpPrint(30), 150.0)));
    const std::string songsBefore = slurp(book.songsPath());
    const std::string settingsBefore = slurp(settings.readPath());

    spit(music("new.ogg"), noise(250000, 31));
    const std::string id = book.recordSong(music("new.ogg"), identityOf(print, 200.0));
    ASSERT_EQ(id, "2");
    const std::string songs = slurp(book.songsPath());
    const size_t known = songsBefore.find("\n1=");
    ASSERT_NE(known, std::string::npos) << songsBefore;
    EXPECT_NE(songs.find(songsBefore.substr(known, songsBefore.find('\n', known + 1) - known + 1)), std::string::npos)
        << "song 1 changed:\n" << songs;
    EXPECT_NE(songs.find("\n2=-1,200.000,raw1:"), std::string::npos) << songs;
    EXPECT_EQ(slurp(settings.readPath()), settingsBefore) << "a recorded song has no score by path";
    for (TRideLevel level : kRideLevels) {
        const CScoreBook at(settings, level);
        EXPECT_EQ(at.bestScore(music("new.ogg")), kNeverRidden) << rideLevelName(level);
        EXPECT_EQ(at.songIdOfFile(music("new.ogg")), id) << "its cheap key is kept, " << rideLevelName(level);
    }

    // Found again, as a ride would find it: the same file, a copy, a new encoding; the song
    // already ridden is found with its best as it was.
    const std::string unchanged = slurp(book.songsPath());
    spit(music("new copy.ogg"), noise(250000, 31));
    EXPECT_EQ(book.recordSong(music("new.ogg"), identityOf(print, 200.0)), id);
    EXPECT_EQ(book.recordSong(music("new.flac"), reEncoded(print, 200.0, 3)), id);
    EXPECT_EQ(book.recordSong(music("known.mp3"), identityOf(madeUpPrint(30), 150.0)), "1");
    EXPECT_EQ(slurp(book.songsPath()), unchanged) << "finding a song wrote to the book";

    // Its first ride goes to it, with no best before; a Relaxed ride has its own first best.
    int32_t shown = 0;
    TRideStored stored;
    ASSERT_TRUE(book.storeRide(music("new.ogg"), -150, identityOf(print, 200.0), &shown, &stored));
    EXPECT_EQ(stored.songId, id);
    EXPECT_FALSE(stored.newSong);
    EXPECT_FALSE(stored.hadBest);
    EXPECT_EQ(shown, -150);
    EXPECT_EQ(book.bestScore(music("new copy.ogg")), -150);
    const CScoreBook relaxed(settings, TRideLevel::Relaxed);
    ASSERT_TRUE(relaxed.storeRide(music("new.ogg"), 400, identityOf(print, 200.0), &shown, &stored));
    EXPECT_EQ(stored.songId, id);
    EXPECT_FALSE(stored.hadBest);
    EXPECT_EQ(book.bestScore(music("new copy.ogg")), -150);

    // Nothing to make a record of: an unknown identity, a file never ridden.
    spit(music("unknown.mp3"), noise(1000, 32));
    errno = 0;
    EXPECT_EQ(book.recordSong(music("unknown.mp3"), TMusicIdentity{}), "");
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(ScoreBook, ASongIsFoundByItsMusicAloneAndItsLastPathIsKnown) {
    const TSongPrint print = madeUpPrint(41), other = madeUpPrint(42);
    spit(music("a.mp3"), noise(100000, 41));
    spit(music("b.mp3"), noise(100000, 42));
    EXPECT_EQ(book.songIdOfMusic(identityOf(print, 180.0)), "") << "an empty book";
    TRideStored a, b;
    ASSERT_TRUE(book.storeRide(music("a.mp3"), 300, identityOf(print, 180.0), nullptr, &a));
    ASSERT_TRUE(book.storeRide(music("b.mp3"), 300, identityOf(other, 180.0), nullptr, &b));
    ASSERT_NE(a.songId, b.songId);

    struct Case {
        const char* what;
        TMusicIdentity identity;
        std::string id;
    };
    TSongPrint tooShort = print;
    tooShort.resize(12);
    const Case cases[] = {
        {"the same music", identityOf(print, 180.0), a.songId},
        {"a new encoding", reEncoded(print, 180.0, 5), a.songId},
        {"another song", identityOf(other, 180.0), b.songId},
        {"a new encoding of the other", reEncoded(other, 180.0, 6), b.songId},
        {"a song never ridden", identityOf(madeUpPrint(43), 180.0), ""},
        {"the same music at another length", identityOf(print, 200.0), ""},
        {"no identity", TMusicIdentity{}, ""},
        {"too short to compare", identityOf(tooShort, 180.0), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(book.songIdOfMusic(c.identity), c.id) << c.what;

    // The path last ridden, as given, whatever the score key makes of it.
    EXPECT_EQ(book.songPath(a.songId), music("a.mp3").string());
    const fs::path odd = folder.path / "new place" / " 100% = done;.mp3";
    spit(odd, noise(100000, 41));
    ASSERT_TRUE(book.storeRide(odd.string(), 100, reEncoded(print, 180.0, 7)));
    EXPECT_EQ(book.songPath(a.songId), odd.string());
    EXPECT_EQ(book.songPath(b.songId), music("b.mp3").string());
    for (const char* id : {"", "99", "x"}) EXPECT_EQ(book.songPath(id), "") << '"' << id << '"';
}

}  // namespace
