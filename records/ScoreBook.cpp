#include "records/ScoreBook.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <unordered_map>

#include "records/SongIdentity.h"
#include "platform/PlayerFiles.h"
#include "platform/ProfileFile.h"

namespace {

constexpr const char* kSongsFile = kSongsFileName;
constexpr const char* kSongs = "Songs";
constexpr const char* kFiles = "Files";
constexpr const char* kScore = "Score";
constexpr const char* kRides = "Rides";
// Beside [Songs]: the best of each song at another level than Standard, whose best is the song
// record's own field.
constexpr const char* kBest = "Best";
// Longer than any ride (the longest module we know of plays 88 hours): a record beyond it was
// not written by us.
constexpr double kLongestSeconds = 1e7;
// The cheap key hashes this much at the start, the middle and the end of a file: the tags and
// headers at either end alone would take two encodings by one tool for one file.
constexpr uint64_t kHashedBlock = 4096;

struct TSongRecord {
    std::string id;
    int32_t best = kNeverRidden;  // at the book's level; kNeverRidden when never ridden there
    double seconds = 0.0;
    std::string fingerprint;
    TSongPrint print;
    std::string path;  // as CSettingsFile::scoreKey writes it
};

struct TFileRecord {
    std::string pathKey;
    CScoreBook::TCheapKey key;
    std::string songId;
};

struct TBook {
    std::vector<TSongRecord> songs;
    std::vector<TFileRecord> files;
    std::set<std::string> ids;  // every key of the "Songs" section, records we skip included

    const TSongRecord* song(const std::string& id) const {
        for (const TSongRecord& record : songs)
            if (record.id == id) return &record;
        return nullptr;
    }
};

// Each broken record once per run: the file list reads the book at every folder.
// `what` names the record; `text` is what it holds, so a record that changes is told again.
void skippedOnce(const std::string& file, const std::string& what, const std::string& text, const char* why) {
    static std::mutex lock;
    static std::set<std::string> said;
    const std::lock_guard<std::mutex> guard(lock);
    if (!said.insert(file + '\n' + what + '\n' + text).second) return;
    std::fprintf(stderr, "Sonorail: %s: skipped %s (%s); it is left as it is\n", file.c_str(), what.c_str(), why);
}

void skipped(const std::string& file, const char* section, const TProfileEntry& entry, const char* why) {
    skippedOnce(file, "the record \"" + entry.key + "\" of [" + section + "]", entry.value, why);
}

// Up to `count` fields split at commas, the last one taking the rest (a path may hold commas).
std::vector<std::string> fields(const std::string& value, size_t count) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < count) {
        const size_t comma = value.find(',', start);
        if (comma == std::string::npos) break;
        parts.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    parts.push_back(value.substr(start));
    return parts;
}

std::optional<uint64_t> unsignedOf(const std::string& text, int base, uint64_t most) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))))
            return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || number > most) return std::nullopt;
    return number;
}

// A ride can end below zero (a wall costs more than the stars gave), so a best may too.
std::optional<int32_t> bestOf(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::optional<uint64_t> best =
        unsignedOf(negative ? text.substr(1) : text, 10, negative ? uint64_t{1} << 31 : INT32_MAX);
    if (!best) return std::nullopt;
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(*best)) : static_cast<int32_t>(*best);
}
constexpr const char* kNoBest = "the best score is no number from -2147483648 to 2147483647";

// "Rides", "Rides Relaxed"...: Standard's sections keep their names, so older launchers read
// exactly what they wrote.
std::string levelSection(const char* base, TRideLevel level) {
    return level == TRideLevel::Standard ? std::string(base) : std::string(base) + ' ' + rideLevelName(level);
}

// "best,seconds,fingerprint,path"; why not, when it is no record of ours.
std::optional<TSongRecord> songOf(const TProfileEntry& entry, const char** why) {
    const std::vector<std::string> parts = fields(entry.value, 4);
    if (parts.size() != 4) return *why = "not four fields", std::nullopt;
    TSongRecord record;
    record.id = entry.key;
    const std::optional<int32_t> best = bestOf(parts[0]);
    if (!best) return *why = kNoBest, std::nullopt;
    record.best = *best;
    char* end = nullptr;
    record.seconds = std::strtod(parts[1].c_str(), &end);
    if (parts[1].empty() || *end != '\0' || !(record.seconds > 0.0 && record.seconds <= kLongestSeconds))
        return *why = "the length is no number of seconds", std::nullopt;
    record.fingerprint = parts[2];
    record.print = songPrintOf(record.fingerprint);
    if (record.print.empty()) return *why = "the fingerprint does not decode", std::nullopt;
    record.path = parts[3];
    if (record.path.empty()) return *why = "no path", std::nullopt;
    return record;
}

// "size,hash,song id", the hash in 16 hexadecimal digits.
std::optional<TFileRecord> fileOf(const TProfileEntry& entry, const char** why) {
    const std::vector<std::string> parts = fields(entry.value, 3);
    if (parts.size() != 3) return *why = "not three fields", std::nullopt;
    const std::optional<uint64_t> size = unsignedOf(parts[0], 10, INT64_MAX);
    if (!size) return *why = "the size is no number", std::nullopt;
    const std::optional<uint64_t> hash = parts[1].size() == 16 ? unsignedOf(parts[1], 16, UINT64_MAX) : std::nullopt;
    if (!hash) return *why = "the hash is not 16 hexadecimal digits", std::nullopt;
    if (parts[2].empty()) return *why = "no song", std::nullopt;
    return TFileRecord{entry.key, {*size, *hash}, parts[2]};
}

TBook readBook(const std::string& file, TRideLevel level) {
    TBook book;
    const std::string bestSection = levelSection(kBest, level);
    std::vector<std::string> names = {kSongs, kFiles};
    if (level != TRideLevel::Standard) names.push_back(bestSection);
    const std::vector<std::vector<TProfileEntry>> sections = platformProfileReadSections(file, names);
    for (const TProfileEntry& entry : sections[0]) {
        // A key written twice reads as its first line, as every single read finds it.
        if (!book.ids.insert(entry.key).second) continue;
        const char* why = "";
        if (std::optional<TSongRecord> record = songOf(entry, &why))
            book.songs.push_back(std::move(*record));
        else
            skipped(file, kSongs, entry, why);
    }
    std::set<std::string> paths;
    for (const TProfileEntry& entry : sections[1]) {
        if (!paths.insert(entry.key).second) continue;
        const char* why = "";
        std::optional<TFileRecord> record = fileOf(entry, &why);
        if (record && book.ids.count(record->songId) == 0) record.reset(), why = "its song is not recorded";
        if (record)
            book.files.push_back(std::move(*record));
        else
            skipped(file, kFiles, entry, why);
    }
    if (level == TRideLevel::Standard) return book;

    // Another level: each song's best is its line in that level's section, or none.
    std::unordered_map<std::string, int32_t> bests;
    for (const TProfileEntry& entry : sections[2]) {
        if (bests.count(entry.key) != 0) continue;
        const std::optional<int32_t> best = bestOf(entry.value);
        if (!best)
            skipped(file, bestSection.c_str(), entry, kNoBest);
        else if (book.ids.count(entry.key) == 0)
            skipped(file, bestSection.c_str(), entry, "its song is not recorded");
        else
            bests.emplace(entry.key, *best);
    }
    for (TSongRecord& song : book.songs) {
        const auto found = bests.find(song.id);
        song.best = found == bests.end() ? kNeverRidden : found->second;
    }
    return book;
}

// Whether a ride's song is found by its music: it has a fingerprint long enough to compare. A
// song too short for one (a jingle of a few seconds) is found by its file, as a ride without a
// fingerprint is; its record still keeps the words it has.
bool foundByMusic(const TMusicIdentity& identity, const TSongPrint& print) {
    return identity.known() && songPrintComparable(print);
}

// The song a ride belongs to: by its music when the ride knows it; otherwise only one recorded
// for this very file (and, where its cheap key is remembered, these very bytes), since a guess
// could hand a score to another song.
const TSongRecord* songOfRide(const TBook& book, const std::string& pathKey,
                              const std::optional<CScoreBook::TCheapKey>& cheapKey, const TSongPrint& print,
                              const TMusicIdentity& identity) {
    const TSongRecord* song = nullptr;
    if (foundByMusic(identity, print)) {
        double closest = 0.0;
        for (const TSongRecord& record : book.songs) {
            if (!songLengthsAgree(identity.seconds, record.seconds)) continue;
            const double similarity = songSimilarity(print, record.print);
            if (similarity >= kSongSimilarityThreshold && similarity > closest) {
                closest = similarity;
                song = &record;
            }
        }
        return song;
    }
    const auto file = std::find_if(book.files.begin(), book.files.end(),
                                   [&](const TFileRecord& record) { return record.pathKey == pathKey; });
    if (file != book.files.end()) {
        if (cheapKey && file->key == *cheapKey) song = book.song(file->songId);
    } else {
        for (const TSongRecord& record : book.songs)
            if (record.path == pathKey) song = &record;
    }
    return song;
}

std::string songValue(int32_t best, double seconds, const std::string& fingerprint, const std::string& pathKey) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%d,%.3f,", best, seconds);
    return numbers + fingerprint + ',' + pathKey;
}

// The same record with its fingerprint in another text; every other byte as it was.
std::string withFingerprint(const std::string& value, const std::string& fingerprint) {
    const std::vector<std::string> parts = fields(value, 4);
    return parts[0] + ',' + parts[1] + ',' + fingerprint + ',' + parts[3];
}

std::string fileValue(const CScoreBook::TCheapKey& key, const std::string& songId) {
    char text[64];
    std::snprintf(text, sizeof text, "%llu,%016llx,", static_cast<unsigned long long>(key.size),
                  static_cast<unsigned long long>(key.hash));
    return text + songId;
}

std::string besideSettings(const std::string& settingsFile) {
    return (std::filesystem::path(settingsFile).parent_path() / kSongsFile).string();
}

void failedWrite(const std::string& file, const char* what) {
    std::fprintf(stderr, "Sonorail: %s: could not store the %s (%s)\n", file.c_str(), what, std::strerror(errno));
}

// A new song record valued `value`, under the first number no key of the section has, read again
// under the lock: another launcher may have taken it since. Its id, or empty when it could not
// be stored (errno tells why).
std::string newSongRecord(const std::string& file, const TBook& book, const std::string& value) {
    uint64_t next = 1;
    for (const std::string& id : book.ids)
        if (std::optional<uint64_t> number = unsignedOf(id, 10, UINT32_MAX)) next = std::max(next, *number + 1);
    for (int attempt = 0; attempt < 100; ++attempt, ++next) {
        bool taken = false;
        const std::string id = std::to_string(next);
        const bool written = platformProfileUpdateString(
            file, kSongs, id,
            [&](const std::optional<std::string>& stored) -> std::optional<std::string> {
                if (stored) return taken = true, std::nullopt;
                return value;
            },
            ProfileKeyCase::Match);
        if (!written) return {};
        if (!taken) return id;
    }
    errno = EEXIST;
    return {};
}

// A file's cheap key, so a rename or a move finds the song without a ride. A record of this
// path we can't read stays as it is.
void storeFileKey(const std::string& file, const std::string& pathKey, const CScoreBook::TCheapKey& cheapKey,
                  const std::string& songId) {
    const bool written = platformProfileUpdateString(
        file, kFiles, pathKey,
        [&](const std::optional<std::string>& value) -> std::optional<std::string> {
            const char* why = "";
            if (value && !fileOf({pathKey, *value}, &why)) return std::nullopt;
            return fileValue(cheapKey, songId);
        },
        ProfileKeyCase::Match);
    if (!written) failedWrite(file, "file's key");
}

// Records of an older form (Chromaprint's compact text) get our text of the same words, one
// locked write each, so the next reads need no conversion; a record changed or gone bad since
// it was read is left to what reads it next. Once a book holds none, this writes nothing.
void convertOldRecords(const std::string& file, const TBook& book) {
    for (const TSongRecord& song : book.songs) {
        if (songTextOf(song.print) == song.fingerprint) continue;
        const bool written = platformProfileUpdateString(
            file, kSongs, song.id,
            [&](const std::optional<std::string>& value) -> std::optional<std::string> {
                const char* why = "";
                const std::optional<TSongRecord> record = value ? songOf({song.id, *value}, &why) : std::nullopt;
                if (!record) return std::nullopt;
                const std::string text = songTextOf(record->print);
                if (text == record->fingerprint) return std::nullopt;
                return withFingerprint(*value, text);
            },
            ProfileKeyCase::Match);
        if (!written) return failedWrite(file, "song records in their new form");
    }
}

}  // namespace

CScoreBook::CScoreBook(const CSettingsFile& settingsFile, TRideLevel level) : settings(settingsFile), rideLevel(level) {}

std::string CScoreBook::songsPath() const { return besideSettings(settings.readPath()); }

std::string CScoreBook::songsWritePath() const { return besideSettings(settings.writePath()); }

std::optional<uint64_t> CScoreBook::cheapHashOf(const std::string& path, uint64_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // FNV-1a over the size and the three blocks (fewer when the file is small).
    uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ull;
    };
    mix(reinterpret_cast<const char*>(&size), sizeof size);
    const uint64_t middle = size > kHashedBlock ? (size - kHashedBlock) / 2 : 0;
    const uint64_t last = size > kHashedBlock ? size - kHashedBlock : 0;
    uint64_t done = 0;  // blocks never overlap, so a small file is hashed once
    char block[kHashedBlock];
    for (uint64_t start : {uint64_t{0}, middle, last}) {
        start = std::max(start, done);
        if (start >= size) break;
        const uint64_t count = std::min(kHashedBlock, size - start);
        in.seekg(static_cast<std::streamoff>(start));
        if (!in.read(block, static_cast<std::streamsize>(count))) return std::nullopt;
        mix(block, count);
        done = start + count;
    }
    return hash;
}

std::optional<CScoreBook::TCheapKey> CScoreBook::cheapKeyOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const auto size = static_cast<uint64_t>(status.st_size);
    const std::optional<uint64_t> hash = cheapHashOf(path, size);
    if (!hash) return std::nullopt;
    return TCheapKey{size, *hash};
}

int32_t CScoreBook::bestScore(const std::string& musicPath) const { return bestScores({musicPath}).front(); }

std::vector<int32_t> CScoreBook::bestScores(const std::vector<std::string>& musicPaths) const {
    std::unordered_map<std::string, int32_t> stored;
    for (const TProfileEntry& entry : platformProfileReadSection(settings.readPath(), CSettingsFile::scoreSection(rideLevel)))
        stored.emplace(entry.key, platformProfileIntOf(entry.value, kNeverRidden));  // the first line of a key counts
    auto storedScore = [&stored](const std::string& key) {
        const auto found = stored.find(key);
        return found == stored.end() ? kNeverRidden : found->second;
    };

    std::vector<int32_t> scores;
    std::optional<TBook> book;  // read only when some file has no score of its own
    for (const std::string& path : musicPaths) {
        int32_t score = path.empty() ? kNeverRidden : storedScore(CSettingsFile::scoreKey(path));
        bool found = false;  // a song's best, which may well be below the -1 that means none
        if (score == kNeverRidden && !path.empty()) {
            if (!book) book = readBook(songsPath(), rideLevel);
            struct stat status {};
            std::optional<uint64_t> hash;
            if (!book->files.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
                const auto size = static_cast<uint64_t>(status.st_size);
                for (const TFileRecord& file : book->files) {
                    if (file.key.size != size) continue;
                    if (!hash) hash = cheapHashOf(path, size);
                    if (!hash) break;
                    if (file.key.hash != *hash) continue;
                    // The song's best, or where its record is gone, the remembered file's own.
                    const TSongRecord* song = book->song(file.songId);
                    const int32_t its = song != nullptr ? song->best : storedScore(file.pathKey);
                    if (its == kNeverRidden) continue;  // not ridden at this level
                    score = found ? std::max(score, its) : its;
                    found = true;
                }
            }
        }
        scores.push_back(score);
    }
    return scores;
}

bool CScoreBook::storeRide(const std::string& musicPath, int32_t score, const TMusicIdentity& identity,
                           int32_t* best, TRideStored* stored) const {
    const std::string readFile = songsPath();
    const TBook book = readBook(readFile, rideLevel);
    const std::string pathKey = CSettingsFile::scoreKey(musicPath);
    const std::optional<TCheapKey> cheapKey = cheapKeyOf(musicPath);

    const TSongPrint print = songPrintOf(identity.fingerprint);
    const TSongRecord* song = songOfRide(book, pathKey, cheapKey, print, identity);

    const int32_t pathBest = settings.scoreLookup(musicPath, rideLevel);
    // A song ridden only at other levels has no best here: its kNeverRidden is no score.
    const bool songHasBest = song != nullptr && song->best != kNeverRidden;
    const int32_t kept = songHasBest ? std::max(score, song->best) : score;
    const bool saved = settings.scoreStore(musicPath, kept, rideLevel);
    const int32_t shown = pathBest == kNeverRidden ? kept : std::max(pathBest, kept);
    if (best != nullptr) *best = shown;
    TRideStored ignored;
    TRideStored& out = stored != nullptr ? *stored : ignored;
    out = TRideStored{};
    // What the label showed before the ride: the path's own best and its song's.
    if (pathBest != kNeverRidden) out.previousBest = pathBest, out.hadBest = true;
    if (songHasBest)
        out.previousBest = out.hadBest ? std::max(out.previousBest, song->best) : song->best, out.hadBest = true;
    const int scoreError = errno;  // what the caller reads when the score was not saved
    const std::string file = songsWritePath();
    convertOldRecords(file, book);
    errno = scoreError;
    if (song == nullptr && !identity.known()) return saved;

    // The song's record, under the lock of the write, so that a better score stored by another
    // launcher meanwhile stays and a record that went bad is left as it is. It takes this ride's
    // score and the song's best, never what the path held before: that may be another song's.
    std::string songId = song != nullptr ? song->id : "";
    // Kept in our text whatever form the ride gave it in.
    const std::string newFingerprint = print.empty() ? identity.fingerprint : songTextOf(print);
    // The record's own best is Standard's: a ride at another level leaves it as it is, and a new
    // record it makes has none there.
    const bool standard = rideLevel == TRideLevel::Standard;
    const int32_t newBest = standard ? kept : kNeverRidden;
    auto update = [&](const std::optional<std::string>& value) -> std::optional<std::string> {
        if (!value) {
            if (!identity.known()) return std::nullopt;  // gone since: nothing to build it from
            return songValue(newBest, identity.seconds, newFingerprint, pathKey);
        }
        const char* why = "";
        std::optional<TSongRecord> record = songOf({songId, *value}, &why);
        if (!record) return std::nullopt;
        const bool known = identity.known();
        const int32_t best = !standard                      ? record->best
                             : record->best == kNeverRidden ? kept
                                                            : std::max(record->best, kept);
        return songValue(best, known ? identity.seconds : record->seconds,
                         known ? newFingerprint : songTextOf(record->print), pathKey);
    };
    bool recorded = false;
    if (!songId.empty()) {
        recorded = platformProfileUpdateString(file, kSongs, songId, update, ProfileKeyCase::Match);
    } else {
        songId = newSongRecord(file, book, songValue(newBest, identity.seconds, newFingerprint, pathKey));
        recorded = out.newSong = !songId.empty();
    }
    if (!recorded) {
        failedWrite(file, "song record");
        return saved;
    }
    out.songId = songId;

    // Another level's best, under the lock like the record: a better one stored meanwhile stays,
    // and one we can't read is left as it is.
    if (!standard) {
        const bool written = platformProfileUpdateString(
            file, levelSection(kBest, rideLevel), songId,
            [&](const std::optional<std::string>& value) -> std::optional<std::string> {
                if (value) {
                    const std::optional<int32_t> best = bestOf(*value);
                    if (!best || (*best != kNeverRidden && *best >= kept)) return std::nullopt;
                }
                return std::to_string(kept);
            },
            ProfileKeyCase::Match);
        if (!written) failedWrite(file, "song's best at this level");
    }

    // Last, this file's cheap key.
    if (cheapKey) storeFileKey(file, pathKey, *cheapKey, songId);
    return saved;
}

std::string CScoreBook::songIdOf(const std::string& musicPath, const TMusicIdentity& identity) const {
    const TBook book = readBook(songsPath(), rideLevel);
    const TSongPrint print = songPrintOf(identity.fingerprint);
    const std::optional<TCheapKey> cheapKey = foundByMusic(identity, print) ? std::nullopt : cheapKeyOf(musicPath);
    const TSongRecord* song = songOfRide(book, CSettingsFile::scoreKey(musicPath), cheapKey, print, identity);
    return song != nullptr ? song->id : std::string();
}

std::string CScoreBook::songIdOfMusic(const TMusicIdentity& identity) const {
    const TSongPrint print = songPrintOf(identity.fingerprint);
    if (!foundByMusic(identity, print)) return {};  // no file to fall back on
    const TBook book = readBook(songsPath(), rideLevel);
    const TSongRecord* song = songOfRide(book, {}, std::nullopt, print, identity);
    return song != nullptr ? song->id : std::string();
}

std::string CScoreBook::recordSong(const std::string& musicPath, const TMusicIdentity& identity) const {
    const TBook book = readBook(songsPath(), rideLevel);
    const std::string pathKey = CSettingsFile::scoreKey(musicPath);
    const TSongPrint print = songPrintOf(identity.fingerprint);
    const std::optional<TCheapKey> cheapKey = cheapKeyOf(musicPath);
    if (const TSongRecord* song = songOfRide(book, pathKey, cheapKey, print, identity)) return song->id;
    // A record is its fingerprint and length: without them there is nothing to make it of.
    if (musicPath.empty() || !identity.known()) return errno = EINVAL, std::string();
    // As a ride's record, with no best: kNeverRidden in its own field (Standard's), no line in
    // the other levels' sections. A record made by another launcher meanwhile stays its own.
    const std::string file = songsWritePath();
    const std::string fingerprint = print.empty() ? identity.fingerprint : songTextOf(print);
    const std::string songId = newSongRecord(file, book, songValue(kNeverRidden, identity.seconds, fingerprint, pathKey));
    if (songId.empty()) {
        const int error = errno;
        failedWrite(file, "song record");
        return errno = error, std::string();
    }
    if (cheapKey) storeFileKey(file, pathKey, *cheapKey, songId);
    return songId;
}

std::string CScoreBook::songPath(const std::string& songId) const {
    if (songId.empty()) return {};
    const TBook book = readBook(songsPath(), rideLevel);
    const TSongRecord* song = book.song(songId);
    return song != nullptr ? CSettingsFile::musicPathOfKey(song->path) : std::string();
}

std::string CScoreBook::songIdOfFile(const std::string& musicPath) const {
    if (musicPath.empty()) return {};
    const TBook book = readBook(songsPath(), rideLevel);
    const std::string pathKey = CSettingsFile::scoreKey(musicPath);
    // These very bytes, ridden under any name: this path's own record first, else the song with
    // the highest best (the one bestScore shows); a song never ridden at this level comes last.
    auto rank = [](const TSongRecord* song) {
        return song->best == kNeverRidden ? INT64_MIN : static_cast<int64_t>(song->best);
    };
    if (const std::optional<TCheapKey> cheapKey = cheapKeyOf(musicPath)) {
        const TSongRecord* found = nullptr;
        for (const TFileRecord& file : book.files) {
            if (!(file.key == *cheapKey)) continue;
            const TSongRecord* song = book.song(file.songId);
            if (song == nullptr) continue;
            if (file.pathKey == pathKey) return song->id;
            if (found == nullptr || rank(song) > rank(found)) found = song;
        }
        if (found != nullptr) return found->id;
    }
    // Else the song last ridden from this path, as its "Score" entry is.
    std::string id;
    for (const TSongRecord& song : book.songs)
        if (song.path == pathKey) id = song.id;
    return id;
}

bool CScoreBook::appendRide(const std::string& songId, const TRideEntry& ride) const {
    if (songId.empty()) return errno = EINVAL, false;
    // The caller says what failed: the history is an extra record, so it decides how loudly.
    return platformProfileUpdateString(
        songsWritePath(), levelSection(kRides, rideLevel), songId,
        [&](const std::optional<std::string>& value) -> std::optional<std::string> {
            return rideHistoryAppended(value, ride);
        },
        ProfileKeyCase::Match);
}

std::vector<TRideEntry> CScoreBook::rides(const std::string& songId) const {
    std::vector<TRideEntry> history;
    if (songId.empty()) return history;
    const std::string file = songsPath();
    const std::string section = levelSection(kRides, rideLevel);
    const std::string value = platformProfileReadString(file, section, songId, "", ProfileKeyCase::Match);
    for (const TRideRecord& record : rideHistoryOf(value)) {
        if (record.ride)
            history.push_back(*record.ride);
        else
            skippedOnce(file, "the ride \"" + record.text + "\" of the record \"" + songId + "\" of [" + section + "]",
                        record.text, record.why);
    }
    return history;
}

bool CScoreBook::songIdentity(const std::string& songId, TMusicIdentity* identity) const {
    if (songId.empty()) return false;
    const TBook book = readBook(songsPath(), rideLevel);
    const TSongRecord* song = book.song(songId);
    if (song == nullptr) return false;
    if (identity != nullptr) *identity = {song->fingerprint, song->seconds};
    return true;
}
