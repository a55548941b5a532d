#include "records/FriendRides.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/PlayerFiles.h"
#include "platform/ReplaceFile.h"
#include "records/RideRecords.h"

namespace fs = std::filesystem;

namespace {

// No name of ours is longer; a rival file holding more was not written by us.
constexpr size_t kRivalFileMaxBytes = 256;

// "song-<n>", then the level as the ghost files name it: nothing at Standard, "-relaxed", "-intense".
std::string stemOf(uint32_t songNumber, TRideLevel level) {
    std::string stem = "song-" + std::to_string(songNumber);
    if (level != TRideLevel::Standard) {
        stem += '-';
        for (const char* c = rideLevelName(level); *c != '\0'; ++c)
            stem += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return stem;
}

std::string rideNameOf(uint32_t songNumber, TRideLevel level, uint64_t k) {
    return stemOf(songNumber, level) + '-' + std::to_string(k) + kRideFileExtension;
}

std::string rivalNameOf(uint32_t songNumber, TRideLevel level) { return stemOf(songNumber, level) + ".rival"; }

// The k of a name when it is one of this song's ride files at this level, exactly as
// rideNameOf writes it; nothing for any other name. Whatever is checked against this is safe
// to join to the folder: it is "song-", digits, letters, '-' and the extension, nothing more.
std::optional<uint64_t> rideNumberOf(const std::string& name, uint32_t songNumber, TRideLevel level) {
    const std::string prefix = stemOf(songNumber, level) + '-';
    const std::string extension = kRideFileExtension;
    if (name.size() <= prefix.size() + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return std::nullopt;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    if (digits.size() > 19 || digits[0] == '0') return std::nullopt;
    uint64_t k = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        k = k * 10 + static_cast<uint64_t>(c - '0');
    }
    return k;
}

struct TStoredFile {
    std::string name;
    uint64_t k = 0;
};

// The ride files of a song at a level in the folder, oldest first (by k, which only grows), and
// the highest k of any name of theirs there, whatever it is (a new ride must not take a name a
// folder or anything else holds).
std::vector<TStoredFile> storedIn(const std::string& folder, uint32_t songNumber, TRideLevel level,
                                  uint64_t* highest = nullptr) {
    std::vector<TStoredFile> files;
    if (highest != nullptr) *highest = 0;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const std::optional<uint64_t> k = rideNumberOf(name, songNumber, level);
        if (!k) continue;
        if (highest != nullptr) *highest = std::max(*highest, *k);
        std::error_code typeError;
        if (entry->is_regular_file(typeError)) files.push_back({name, *k});
    }
    std::sort(files.begin(), files.end(), [](const TStoredFile& a, const TStoredFile& b) { return a.k < b.k; });
    return files;
}

// The ride file the rival file names, when it names one of ours of this song and level; a
// rival file that names anything else is skipped with a line, never used as a path.
std::optional<std::string> rivalNameIn(const std::string& folder, uint32_t songNumber, TRideLevel level) {
    const std::string path = (fs::path(folder) / rivalNameOf(songNumber, level)).string();
    // Opened without waiting, as the rides are: a FIFO put there is no rival file.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;  // none chosen
    std::string text;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        text.resize(kRivalFileMaxBytes + 1);
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);
    }
    close(fd);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!rideNumberOf(text, songNumber, level)) {
        std::fprintf(stderr, "Sonorail: %s: skipped the rival (it names no friend's ride of this song)\n",
                     path.c_str());
        return std::nullopt;
    }
    return text;
}

std::optional<TSentRide> readStored(const std::string& folder, const std::string& name) {
    const std::string path = (fs::path(folder) / name).string();
    std::string why;
    std::optional<TSentRide> ride = readRideFile(path, &why);
    if (!ride) std::fprintf(stderr, "Sonorail: %s: skipped the friend's ride (%s)\n", path.c_str(), why.c_str());
    return ride;
}

bool failed(std::string* why, const std::string& reason, int error) {
    if (why != nullptr) *why = reason;
    errno = error;
    return false;
}

}  // namespace

std::string friendRidesFolderBeside(const std::string& settingsFile) {
    return (fs::path(settingsFile).parent_path() / kFriendRidesFolderName).string();
}

bool storeFriendRide(const CSettingsFile& settings, const std::string& songId, const TSentRide& ride,
                     std::string* why) {
    const std::optional<uint32_t> number = songNumberOf(songId);
    if (!number) return failed(why, "its song has no record to keep it with", EINVAL);
    std::string problem;
    const std::string bytes = encodeRideFile(ride);
    if (!decodeRideFile(bytes, &problem)) return failed(why, problem, EINVAL);

    const std::string folder = friendRidesFolderBeside(settings.writePath());
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return failed(why, "the folder for friends' rides could not be made: " + error.message(), error.value());
    const std::string rivalPath = (fs::path(folder) / rivalNameOf(*number, ride.level)).string();
    // Another launcher storing a ride meanwhile waits, so the files' numbers and the rival agree.
    const PlatformFolderLock lock(rivalPath);
    auto makeRival = [&](const std::string& name) {
        if (platformReplaceFile(rivalPath, name + '\n', lock)) return true;
        const int cause = errno;
        return failed(why, std::string("the rival could not be stored: ") + std::strerror(cause), cause);
    };

    uint64_t highest = 0;
    const std::vector<TStoredFile> stored = storedIn(folder, *number, ride.level, &highest);
    // The same ride opened again: it is there already, and only becomes the rival.
    for (const TStoredFile& file : stored) {
        std::string ignored;
        const std::optional<TSentRide> known = readRideFile((fs::path(folder) / file.name).string(), &ignored);
        if (known && known->riderName == ride.riderName && known->score == ride.score &&
            known->endedAt == ride.endedAt && known->recording == ride.recording)
            return makeRival(file.name);
    }

    // Nineteen digits at most: a name forged with the highest leaves no number to count on to.
    if (highest >= 9'999'999'999'999'999'999u)
        return failed(why, "its song's folder of friends' rides holds a name too high to count on from", EEXIST);
    const std::string name = rideNameOf(*number, ride.level, highest + 1);
    const std::string path = (fs::path(folder) / name).string();
    if (!platformReplaceFile(path, bytes, lock)) {
        const int cause = errno;
        return failed(why, std::string("it could not be stored: ") + std::strerror(cause), cause);
    }
    if (!makeRival(name)) {
        const int cause = errno;
        fs::remove(path, error);
        errno = cause;
        return false;
    }
    // Stored: the oldest beyond the kept go (the new one is the newest, and the rival).
    for (size_t i = 0; i + kFriendRidesKept < stored.size() + 1; ++i) {
        const std::string old = (fs::path(folder) / stored[i].name).string();
        fs::remove(old, error);
        if (error)
            std::fprintf(stderr, "Sonorail: %s: could not remove an old friend's ride (%s)\n", old.c_str(),
                         error.message().c_str());
    }
    return true;
}

std::vector<TFriendRide> friendRides(const CSettingsFile& settings, const std::string& songId, TRideLevel level) {
    std::vector<TFriendRide> rides;
    const std::optional<uint32_t> number = songNumberOf(songId);
    if (!number) return rides;
    const std::string folder = friendRidesFolderBeside(settings.readPath());
    const std::optional<std::string> rival = rivalNameIn(folder, *number, level);
    std::vector<uint64_t> order;
    for (const TStoredFile& file : storedIn(folder, *number, level)) {
        std::optional<TSentRide> ride = readStored(folder, file.name);
        if (!ride) continue;
        rides.push_back({file.name, std::move(*ride), rival && *rival == file.name});
    }
    // Best first; of two equal scores the one stored first (storedIn's order).
    std::stable_sort(rides.begin(), rides.end(),
                     [](const TFriendRide& a, const TFriendRide& b) { return a.ride.score > b.ride.score; });
    return rides;
}

bool chooseRival(const CSettingsFile& settings, const std::string& songId, TRideLevel level, const std::string& file) {
    const std::optional<uint32_t> number = songNumberOf(songId);
    if (!number || (!file.empty() && !rideNumberOf(file, *number, level))) {
        errno = EINVAL;
        return false;
    }
    const std::string folder = friendRidesFolderBeside(settings.writePath());
    const std::string rivalPath = (fs::path(folder) / rivalNameOf(*number, level)).string();
    if (file.empty()) {
        std::error_code error;
        fs::remove(rivalPath, error);  // none there is no error
        if (error) errno = error.value();
        return !error;
    }
    if (!readStored(folder, file)) {
        errno = ENOENT;
        return false;
    }
    return platformReplaceFile(rivalPath, file + '\n');
}

std::optional<TFriendRide> rivalRide(const CSettingsFile& settings, const std::string& songId, TRideLevel level) {
    const std::optional<uint32_t> number = songNumberOf(songId);
    if (!number) return std::nullopt;
    const std::string folder = friendRidesFolderBeside(settings.readPath());
    const std::optional<std::string> name = rivalNameIn(folder, *number, level);
    if (!name) return std::nullopt;
    std::optional<TSentRide> ride = readStored(folder, *name);
    if (!ride) return std::nullopt;
    return TFriendRide{*name, std::move(*ride), true};
}

TRivalFinder rivalFinderOf(const CScoreBook& book, const CSettingsFile& settings) {
    return [&book, &settings](const std::string& musicPath,
                              const TMusicIdentity& identity) -> std::shared_ptr<const TRivalGhost> {
        const std::string songId = book.songIdOf(musicPath, identity);
        if (songId.empty()) return nullptr;
        std::optional<TFriendRide> rival = rivalRide(settings, songId, book.level());
        if (!rival) return nullptr;
        return std::make_shared<const TRivalGhost>(
            TRivalGhost{std::move(rival->ride.recording), std::move(rival->ride.riderName)});
    };
}

void forgetFriendRides(const CSettingsFile& settings, uint32_t songNumber) {
    const std::string folder = friendRidesFolderBeside(settings.writePath());
    std::error_code error;
    if (!fs::is_directory(folder, error)) return;
    for (TRideLevel level : kRideLevels) {
        std::vector<std::string> names{rivalNameOf(songNumber, level)};
        for (const TStoredFile& file : storedIn(folder, songNumber, level)) names.push_back(file.name);
        for (const std::string& name : names) {
            const std::string path = (fs::path(folder) / name).string();
            fs::remove(path, error);  // none there is no error
            if (error)
                std::fprintf(stderr, "Sonorail: %s: could not remove another song's friend's ride (%s)\n",
                             path.c_str(), error.message().c_str());
        }
    }
}
