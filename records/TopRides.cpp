#include "records/TopRides.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/PlayerFiles.h"
#include "records/GhostFile.h"
#include "records/RideRecords.h"

namespace {

constexpr const char* kExtension = ".ghost";

// "relaxed", "intense": a level's word in a file's name, as the ghosts have it.
std::string levelWord(TRideLevel level) {
    std::string word;
    for (const char* c = rideLevelName(level); *c != '\0'; ++c)
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return word;
}

// "song-<n>" or "song-<n>-relaxed": what every file of a song at a level starts with.
std::string stemOf(uint32_t songNumber, TRideLevel level) {
    std::string stem = "song-" + std::to_string(songNumber);
    if (level != TRideLevel::Standard) stem += '-' + levelWord(level);
    return stem;
}

// What a file's name says, when it is exactly a name topRideFileIn gives.
struct TNamedRide {
    uint32_t songNumber = 0;
    TRideLevel level = TRideLevel::Standard;
    int64_t ended = 0;
    int32_t score = 0;
};

std::optional<int64_t> decimalOf(const std::string& text, bool signedValue) {
    const bool negative = signedValue && !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 12) return std::nullopt;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Reads "song-<n>[-relaxed|-intense]-<ended>-<score>.ghost" and takes the name only when writing
// what it read gives the very same name back (no leading zeros, no "-0", no sign of our own
// making), so that a file of anyone else's is never taken for one of ours.
std::optional<TNamedRide> namedRideOf(const std::string& name) {
    if (name.size() <= std::strlen(kExtension) + 5 || name.rfind("song-", 0) != 0) return std::nullopt;
    const size_t extension = name.size() - std::strlen(kExtension);
    if (name.compare(extension, std::string::npos, kExtension) != 0) return std::nullopt;
    // The fields between "song-" and ".ghost", split at '-' (a negative score's sign leaves an
    // empty field before its digits).
    std::vector<std::string> fields;
    const std::string middle = name.substr(5, extension - 5);
    size_t start = 0;
    for (;;) {
        const size_t dash = middle.find('-', start);
        fields.push_back(middle.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    if (fields.size() >= 2 && fields[fields.size() - 2].empty()) {  // "...-<ended>--<digits>"
        fields[fields.size() - 1].insert(0, "-");
        fields.erase(fields.end() - 2);
    }
    TNamedRide ride;
    size_t at = 1;
    if (fields.size() == 4) {
        bool known = false;
        for (TRideLevel level : kRideLevels) {
            if (level == TRideLevel::Standard || levelWord(level) != fields[1]) continue;
            ride.level = level;
            known = true;
        }
        if (!known) return std::nullopt;
        at = 2;
    } else if (fields.size() != 3) {
        return std::nullopt;
    }
    const std::optional<uint32_t> number = songNumberOf(fields[0]);
    const std::optional<int64_t> ended = decimalOf(fields[at], false);
    const std::optional<int64_t> score = decimalOf(fields[at + 1], true);
    if (!number || !ended || *ended > kLatestRideTime || !score || *score < INT32_MIN || *score > INT32_MAX)
        return std::nullopt;
    ride.songNumber = *number;
    ride.ended = *ended;
    ride.score = static_cast<int32_t>(*score);
    TRideEntry entry;
    entry.time = ride.ended;
    entry.score = ride.score;
    if (std::filesystem::path(topRideFileIn("", ride.songNumber, ride.level, entry)).filename().string() != name)
        return std::nullopt;
    return ride;
}

// Our files in the folder (a missing folder has none), with what their names say.
std::vector<std::pair<std::filesystem::path, TNamedRide>> ridesIn(const std::string& folder) {
    std::vector<std::pair<std::filesystem::path, TNamedRide>> rides;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        if (error != std::errc::no_such_file_or_directory)
            std::fprintf(stderr, "Sonorail: %s: could not read the folder of top rides (%s)\n", folder.c_str(),
                         error.message().c_str());
        return rides;
    }
    for (const std::filesystem::directory_entry& entry : entries) {
        std::error_code ignored;
        if (!entry.is_regular_file(ignored)) continue;
        if (const std::optional<TNamedRide> ride = namedRideOf(entry.path().filename().string()))
            rides.emplace_back(entry.path(), *ride);
    }
    return rides;
}

void removeRide(const std::filesystem::path& file, const char* whose) {
    std::error_code error;
    std::filesystem::remove(file, error);  // one gone meanwhile is no error
    if (error)
        std::fprintf(stderr, "Sonorail: %s: could not remove %s (%s)\n", file.c_str(), whose, error.message().c_str());
}

}  // namespace

std::string topRidesFolderBeside(const std::string& settingsFile) {
    return (std::filesystem::path(settingsFile).parent_path() / kTopRidesFolderName).string();
}

std::string topRideFileIn(const std::string& folder, uint32_t songNumber, TRideLevel level, const TRideEntry& ride) {
    const std::string name =
        stemOf(songNumber, level) + '-' + std::to_string(ride.time) + '-' + std::to_string(ride.score) + kExtension;
    return (std::filesystem::path(folder) / name).string();
}

void keepTopRide(const CScoreBook& book, const CSettingsFile& settings, const TRideStored& stored,
                 const TRideEntry& ride, const TRideRecording& recording) {
    const std::optional<uint32_t> number = songNumberOf(stored.songId);
    if (!number) return;
    const std::string folder = topRidesFolderBeside(settings.writePath());
    // A song recorded just now has no rides before this one: files of its number are another
    // song's, left from a Songs.ini since lost.
    if (stored.newSong) forgetTopRides(settings, *number);

    // The history as it stands with this ride in it. Without the ride (it could not be added, or
    // the book could not be read) it says nothing about the top: every file stays as it is.
    const std::vector<TRideEntry> history = book.rides(stored.songId);
    bool inHistory = false;
    for (const TRideEntry& entry : history) inHistory = inHistory || entry == ride;
    if (!inHistory) return;
    const std::vector<size_t> top = topRides(history, kTopRidesRecorded);
    auto inTop = [&](int64_t ended, int32_t score) {
        for (size_t i : top)
            if (history[i].time == ended && history[i].score == score) return true;
        return false;
    };

    if (inTop(ride.time, ride.score) && !recording.empty()) {
        const std::string file = topRideFileIn(folder, *number, book.level(), ride);
        if (!writeGhostFile(file, *number, recording))
            std::fprintf(stderr, "Sonorail: %s: could not store the recording of this ride (%s)\n", file.c_str(),
                         std::strerror(errno));
    }
    for (const auto& [file, named] : ridesIn(folder))
        if (named.songNumber == *number && named.level == book.level() && !inTop(named.ended, named.score))
            removeRide(file, "a ride no longer among the song's best");
}

void forgetTopRides(const CSettingsFile& settings, uint32_t songNumber) {
    for (const auto& [file, named] : ridesIn(topRidesFolderBeside(settings.writePath())))
        if (named.songNumber == songNumber) removeRide(file, "another song's top ride");
}

std::optional<TRideRecording> topRideRecording(const CSettingsFile& settings, const std::string& songId,
                                               TRideLevel level, const TRideEntry& ride) {
    const std::optional<uint32_t> number = songNumberOf(songId);
    if (!number) return std::nullopt;
    const std::string readFrom = settings.readPath();
    std::optional<TRideRecording> recording =
        readGhostFile(topRideFileIn(topRidesFolderBeside(readFrom), *number, level, ride), *number);
    if (recording && !recording->empty()) return recording;
    // A best ride from before the top rides were kept has its recording as the song's ghost.
    std::optional<TRideRecording> ghost = readGhostFile(ghostFileIn(ghostFolderBeside(readFrom), *number, level), *number);
    if (ghost && !ghost->empty() && ghost->finalScore() == ride.score) return ghost;
    return std::nullopt;
}
