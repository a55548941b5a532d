#include "records/RideFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/ReplaceFile.h"
#include "platform/Utf8.h"
#include "records/GhostFile.h"
#include "records/RideHistory.h"
#include "records/SongIdentity.h"

namespace {

constexpr std::string_view kMagicLine = "Sonorail ride\n";
// A ride's song number in its recording: the recording stands apart from the sender's records.
constexpr uint32_t kRecordingSong = 0;
// A file name keeps within this many bytes (most file systems take 255).
constexpr size_t kFileNameMaxBytes = 200;

// Why a name is no rider's name; null when it is one.
const char* riderNameProblem(std::string_view name) {
    if (name.empty()) return "it has no rider's name";
    if (name.size() > kRiderNameMaxBytes) return "its rider's name is too long";
    bool blank = true;
    for (size_t at = 0; at < name.size();) {
        const size_t length = platformUtf8SequenceLength(name, at);
        if (length == 0) return "its rider's name is not text";
        const auto lead = static_cast<unsigned char>(name[at]);
        const auto second = length > 1 ? static_cast<unsigned char>(name[at + 1]) : 0;
        const auto third = length > 2 ? static_cast<unsigned char>(name[at + 2]) : 0;
        // C0 and DEL; C1 (U+0080 to U+009F); the line and paragraph separators, which break a line
        // as a newline does.
        if (lead < 0x20 || lead == 0x7F || (lead == 0xC2 && second <= 0x9F) ||
            (lead == 0xE2 && second == 0x80 && (third == 0xA8 || third == 0xA9)))
            return "its rider's name holds control characters";
        // Blanks: the space, the no-break space, U+2000 to U+200D (spaces of every width and the
        // zero-width ones), U+202F, U+205F, U+2060, the ideographic space, U+FEFF.
        const std::string_view sequence = name.substr(at, length);
        const bool isBlank = sequence == " " || sequence == "\xC2\xA0" ||
                             (lead == 0xE2 && second == 0x80 && third >= 0x80 && third <= 0x8D) ||
                             sequence == "\xE2\x80\xAF" || sequence == "\xE2\x81\x9F" || sequence == "\xE2\x81\xA0" ||
                             sequence == "\xE3\x80\x80" || sequence == "\xEF\xBB\xBF";
        blank = blank && isBlank;
        at += length;
    }
    if (blank) return "its rider's name is blank";
    return nullptr;
}

// Plain decimal digits, at most `most`; no sign, blank or leading '+'.
std::optional<uint64_t> digitsOf(std::string_view text, uint64_t most) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        if (number > (most - digit) / 10) return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

std::optional<int32_t> scoreOf(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::optional<uint64_t> magnitude =
        digitsOf(negative ? text.substr(1) : text, negative ? uint64_t{1} << 31 : uint64_t{INT32_MAX});
    if (!magnitude) return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(*magnitude) : static_cast<int64_t>(*magnitude));
}

// Digits, a '.' and three digits, as "%.3f" writes them: no exponent, sign, blank, "inf" or
// "nan", and no more decimals than are written back, so that a ride read and sent on is the
// same ride.
std::optional<double> secondsOf(std::string_view text) {
    const size_t point = text.find('.');
    auto digitsOnly = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (point == std::string_view::npos || text.size() - point != 4 || !digitsOnly(text.substr(0, point)) ||
        !digitsOnly(text.substr(point + 1)))
        return std::nullopt;
    double seconds = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(seconds) || !(seconds > 0.0))
        return std::nullopt;
    return seconds;
}

std::string secondsText(double seconds) {
    char text[400];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// Walks the header a line at a time.
class HeaderReader {
public:
    explicit HeaderReader(std::string_view bytes) : bytes(bytes) {}

    // The next line without its '\n'; nothing when the bytes end first.
    std::optional<std::string_view> line() {
        const size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view text = bytes.substr(at, end - at);
        at = end + 1;
        return text;
    }
    std::string_view rest() const { return bytes.substr(at); }

private:
    std::string_view bytes;
    size_t at = 0;
};

std::optional<TSentRide> refuse(std::string* why, const std::string& reason) {
    if (why != nullptr) *why = reason;
    return std::nullopt;
}

}  // namespace

bool validRiderName(const std::string& name) { return riderNameProblem(name) == nullptr; }

std::string encodeRideFile(const TSentRide& ride) {
    std::string out(kMagicLine);
    out += "version=" + std::to_string(kRideFileVersion) + '\n';
    out += "name=" + ride.riderName + '\n';
    out += std::string("level=") + rideLevelName(ride.level) + '\n';
    out += "score=" + std::to_string(ride.score) + '\n';
    out += "ended=" + std::to_string(ride.endedAt) + '\n';
    out += "length=" + secondsText(ride.songSeconds) + '\n';
    out += "print=" + ride.songPrint + '\n';
    const std::string recording = encodeGhost(kRecordingSong, ride.recording);
    out += "recording=" + std::to_string(recording.size()) + "\n\n";
    out += recording;
    return out;
}

std::optional<TSentRide> decodeRideFile(const std::string& bytes, std::string* why) {
    // The magic line first: a file cut inside it is ours cut short, anything else is not ours.
    if (bytes.size() < kMagicLine.size())
        return refuse(why, kMagicLine.substr(0, bytes.size()) == bytes && !bytes.empty() ? "it is cut short"
                                                                                        : "it is not a Sonorail ride");
    if (std::string_view(bytes).substr(0, kMagicLine.size()) != kMagicLine)
        return refuse(why, "it is not a Sonorail ride");

    HeaderReader header{std::string_view(bytes).substr(kMagicLine.size())};
    // The value of the next line, which must be "key=value"; why tells when it is not.
    std::string problem;
    // `what` names the value for the player.
    auto value = [&](std::string_view key, const char* what) -> std::optional<std::string_view> {
        const std::optional<std::string_view> line = header.line();
        if (!line) {
            problem = "it is cut short";
            return std::nullopt;
        }
        if (line->size() <= key.size() || line->substr(0, key.size()) != key || (*line)[key.size()] != '=') {
            problem = std::string("its ") + what + " is missing or out of place";
            return std::nullopt;
        }
        return line->substr(key.size() + 1);
    };

    // The version before anything else: a newer file may say the rest another way.
    const std::optional<std::string_view> version = value("version", "version");
    if (!version) return refuse(why, problem);
    const std::optional<uint64_t> versionNumber = digitsOf(*version, UINT32_MAX);
    if (!versionNumber) return refuse(why, "its version is not a number");
    if (*versionNumber > kRideFileVersion) return refuse(why, "it was made by a newer Sonorail");
    if (*versionNumber != kRideFileVersion) return refuse(why, "it is of a version no Sonorail wrote");

    TSentRide ride;
    const std::optional<std::string_view> name = value("name", "rider's name");
    if (!name) return refuse(why, problem);
    if (const char* nameProblem = riderNameProblem(*name)) return refuse(why, nameProblem);
    ride.riderName = std::string(*name);

    const std::optional<std::string_view> level = value("level", "level");
    if (!level) return refuse(why, problem);
    const std::optional<TRideLevel> levelValue = rideLevelOf(*level);
    if (!levelValue || *level != rideLevelName(*levelValue)) return refuse(why, "its level is none we know");
    ride.level = *levelValue;

    const std::optional<std::string_view> score = value("score", "score");
    if (!score) return refuse(why, problem);
    const std::optional<int32_t> scoreValue = scoreOf(*score);
    if (!scoreValue) return refuse(why, "its score is not a number");
    ride.score = *scoreValue;

    const std::optional<std::string_view> ended = value("ended", "time");
    if (!ended) return refuse(why, problem);
    const std::optional<uint64_t> endedValue = digitsOf(*ended, kLatestRideTime);
    if (!endedValue) return refuse(why, "its time is not a time");
    ride.endedAt = static_cast<int64_t>(*endedValue);

    const std::optional<std::string_view> length = value("length", "song's length");
    if (!length) return refuse(why, problem);
    const std::optional<double> seconds = secondsOf(*length);
    if (!seconds) return refuse(why, "its song's length is not a number of seconds");
    ride.songSeconds = *seconds;

    const std::optional<std::string_view> print = value("print", "song's fingerprint");
    if (!print) return refuse(why, problem);
    ride.songPrint = std::string(*print);
    if (ride.songPrint.empty() || songPrintOf(ride.songPrint).empty())
        return refuse(why, "its song's fingerprint is damaged");

    const std::optional<std::string_view> recording = value("recording", "recording's size");
    if (!recording) return refuse(why, problem);
    const std::optional<uint64_t> recordingBytes = digitsOf(*recording, UINT64_MAX);
    if (!recordingBytes) return refuse(why, "its recording's size is not a number");
    const std::optional<std::string_view> blank = header.line();
    if (!blank) return refuse(why, "it is cut short");
    if (!blank->empty()) return refuse(why, "its header does not end where it should");

    const std::string_view rest = header.rest();
    if (rest.size() < *recordingBytes) return refuse(why, "it is cut short");
    if (rest.size() > *recordingBytes) return refuse(why, "it has bytes after its recording");
    if (rest.empty()) return refuse(why, "its recording is empty");
    std::optional<TRideRecording> ghost = decodeGhost(std::string(rest), kRecordingSong);
    if (!ghost) return refuse(why, "its recording is damaged");
    if (ghost->empty()) return refuse(why, "its recording is empty");
    if (ghost->finalScore() != ride.score) return refuse(why, "its recording does not match its score");
    ride.recording = std::move(*ghost);
    return ride;
}

std::optional<TSentRide> readRideFile(const std::string& path, std::string* why) {
    // O_NONBLOCK: a FIFO put at the path opens at once instead of waiting for a writer, and is
    // then refused as no regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(why, std::strerror(errno));
    struct stat info {};
    std::string bytes;
    std::string problem;
    if (fstat(fd, &info) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        problem = S_ISDIR(info.st_mode) ? "it is a folder, not a ride" : "it is not a regular file";
    } else if (static_cast<uint64_t>(info.st_size) > kRideFileMaxBytes) {
        problem = "it is too big to be a ride";
    } else {
        // Never more than the cap, even from a file that grows while it is read.
        constexpr size_t cap = kRideFileMaxBytes + 1;
        bytes.resize(static_cast<size_t>(info.st_size) + 1);
        size_t got = 0;
        while (problem.empty()) {
            if (got == bytes.size()) bytes.resize(std::min(cap, bytes.size() * 2));
            if (got == cap) break;
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) problem = std::strerror(errno);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        if (problem.empty() && got == cap) problem = "it is too big to be a ride";
    }
    close(fd);
    if (!problem.empty()) return refuse(why, problem);
    return decodeRideFile(bytes, why);
}

bool writeRideFile(const std::string& path, const TSentRide& ride) {
    // A ride the reader would refuse (a bad name, no recording...) is not worth a file.
    const std::string bytes = encodeRideFile(ride);
    if (bytes.size() > kRideFileMaxBytes || !decodeRideFile(bytes)) {
        errno = EINVAL;
        return false;
    }
    return platformReplaceFile(path, bytes);
}

std::string rideFileNameFor(const std::string& songTitle, int32_t score) {
    const std::string tail = " - " + std::to_string(score) + kRideFileExtension;
    // '/' would make a folder of the title, control characters and bytes that are not UTF-8 have
    // no place in a name a player reads; each becomes '_'.
    std::string title;
    for (size_t at = 0; at < songTitle.size();) {
        const size_t length = platformUtf8SequenceLength(songTitle, at);
        const auto lead = static_cast<unsigned char>(songTitle[at]);
        const auto second = length > 1 ? static_cast<unsigned char>(songTitle[at + 1]) : 0;
        const bool bad = length == 0 || lead < 0x20 || lead == 0x7F || lead == '/' || (lead == 0xC2 && second <= 0x9F);
        const size_t taken = length == 0 ? 1 : length;
        // Cut at a whole character, so that the name stays UTF-8.
        const size_t adds = bad ? 1 : taken;
        if (title.size() + adds + tail.size() > kFileNameMaxBytes) break;
        title += bad ? std::string("_") : songTitle.substr(at, taken);
        at += taken;
    }
    const size_t first = title.find_first_not_of(' ');
    if (first == std::string::npos) return "Ride" + tail;
    title = title.substr(first, title.find_last_not_of(' ') - first + 1);
    // A leading '.' would hide the file, a leading '-' makes it read as an option to a command.
    if (title[0] == '.' || title[0] == '-') title[0] = '_';
    return title + tail;
}
