#include "records/GhostFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/PlayerFiles.h"
#include "platform/ReplaceFile.h"

namespace {

// The layout (records/README.md has it as a table). The header, 32 bytes, every number
// little-endian:
constexpr char kMagic[8] = {'S', 'N', 'R', 'G', 'H', 'O', 'S', 'T'};
constexpr size_t kVersionAt = 8, kSongAt = 12, kTicksAt = 16, kScoreAt = 20, kLengthAt = 24, kChecksumAt = 28;
constexpr size_t kHeaderBytes = 32;

// No ride comes near this (the analysis stops at 3 hours, some 330 000 ticks), and it keeps a
// forged count from making the reader ask for gigabytes.
constexpr uint32_t kMaxTicks = 1u << 21;
// The longest payload kMaxTicks entries can take: a run token of at most 3 + 4 bytes per tick
// and a score change of at most 4 + 5 bytes per tick.
constexpr uint64_t kMaxPayloadBytes = uint64_t{kMaxTicks} * 16;

void putU32(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t getU32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

void putVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

uint64_t zigzag(int64_t value) { return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63); }
int64_t unzigzag(uint64_t value) { return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1); }

// The step from one angle to the next the short way round, in [-32768, 32767].
int32_t stepBetween(uint16_t from, uint16_t to) { return static_cast<int16_t>(static_cast<uint16_t>(to - from)); }

// Covers the header's first 28 bytes, then the payload, so that no field goes unchecked.
uint32_t checksumOf(const std::string& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), kChecksumAt);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()) + kHeaderBytes,
                static_cast<uInt>(bytes.size() - kHeaderBytes));
    return static_cast<uint32_t>(crc);
}

// Reads the payload's numbers, refusing any that runs past the end or past maxBytes bytes (a
// 32-bit number takes at most 5).
class Reader {
public:
    Reader(const std::string& bytes, size_t from) : bytes(bytes), at(from) {}
    bool varint(uint64_t& value, int maxBytes) {
        value = 0;
        for (int i = 0; i < maxBytes && at < bytes.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[at++]);
            value |= uint64_t{byte & 0x7Fu} << (7 * i);
            if ((byte & 0x80) == 0) return true;
        }
        return false;
    }
    bool byte(uint8_t& value) {
        if (at >= bytes.size()) return false;
        value = static_cast<uint8_t>(bytes[at++]);
        return true;
    }
    bool done() const { return at == bytes.size(); }
    size_t left() const { return bytes.size() - at; }

private:
    const std::string& bytes;
    size_t at;
};

std::optional<TRideRecording> refuse(std::string* why, const std::string& reason) {
    if (why != nullptr) *why = reason;
    return std::nullopt;
}

}  // namespace

std::string ghostFolderBeside(const std::string& settingsFile) {
    return (std::filesystem::path(settingsFile).parent_path() / kGhostFolderName).string();
}

std::string ghostFileIn(const std::string& folder, uint32_t songNumber, TRideLevel level) {
    std::string name = "song-" + std::to_string(songNumber);
    if (level != TRideLevel::Standard) {
        name += '-';
        for (const char* c = rideLevelName(level); *c != '\0'; ++c)
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return (std::filesystem::path(folder) / (name + ".ghost")).string();
}

// The angles as runs: a player holds a key (or none) for many ticks, and the angle then moves by
// the same step each tick. The step is 6 degrees, which is not a whole number of units
// (1092.27), so a held key moves by 1092 or 1093 in turn; a run therefore takes a base step and,
// when its steps differ, a bit a tick saying which of them had one unit more.
std::string encodeGhost(uint32_t songNumber, const TRideRecording& ride) {
    std::string out(kHeaderBytes, '\0');
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    putU32(out, kVersionAt, kGhostFormatVersion);
    putU32(out, kSongAt, songNumber);
    putU32(out, kTicksAt, ride.tickCount());
    putU32(out, kScoreAt, static_cast<uint32_t>(ride.finalScore()));

    const std::vector<uint16_t>& angles = ride.angles;
    uint16_t previous = 0;
    for (size_t i = 0; i < angles.size();) {
        int32_t low = stepBetween(previous, angles[i]), high = low;
        size_t end = i + 1;
        for (; end < angles.size(); ++end) {
            const int32_t step = stepBetween(angles[end - 1], angles[end]);
            const int32_t newLow = std::min(low, step), newHigh = std::max(high, step);
            if (newHigh - newLow > 1) break;
            low = newLow;
            high = newHigh;
        }
        const size_t run = end - i;
        const bool mixed = high != low;
        // A lone tick (a player who changes direction every tick) needs no length.
        putVarint(out, zigzag(low) << 1 | (run > 1 ? 1u : 0u));
        if (run > 1) putVarint(out, uint64_t{run - 2} << 1 | (mixed ? 1u : 0u));
        if (mixed) {
            std::string bits((run + 7) / 8, '\0');
            uint16_t from = previous;
            for (size_t k = 0; k < run; ++k) {
                if (stepBetween(from, angles[i + k]) == high) bits[k / 8] = static_cast<char>(bits[k / 8] | (1 << (k % 8)));
                from = angles[i + k];
            }
            out += bits;
        }
        previous = angles[end - 1];
        i = end;
    }

    putVarint(out, ride.scores.size());
    uint32_t tick = 0;
    int32_t score = 0;
    for (const TRideRecording::TScoreChange& change : ride.scores) {
        putVarint(out, change.tick - tick);
        putVarint(out, zigzag(int64_t{change.score} - score));
        tick = change.tick;
        score = change.score;
    }

    putU32(out, kLengthAt, static_cast<uint32_t>(out.size() - kHeaderBytes));
    putU32(out, kChecksumAt, checksumOf(out));
    return out;
}

std::optional<TRideRecording> decodeGhost(const std::string& bytes, uint32_t songNumber, std::string* why) {
    if (bytes.empty()) return refuse(why, "the file is empty");
    if (std::memcmp(bytes.data(), kMagic, std::min(bytes.size(), sizeof kMagic)) != 0)
        return refuse(why, "not a Sonorail ghost");
    if (bytes.size() < kHeaderBytes)
        return refuse(why, "cut short: " + std::to_string(bytes.size()) + " bytes, less than its header");
    const uint32_t version = getU32(bytes, kVersionAt);
    if (version > kGhostFormatVersion) return refuse(why, "written by a newer Sonorail");
    if (version != kGhostFormatVersion) return refuse(why, "an unknown version " + std::to_string(version));
    const uint64_t length = getU32(bytes, kLengthAt);
    if (length != bytes.size() - kHeaderBytes)
        return refuse(why, length > bytes.size() - kHeaderBytes
                               ? "cut short: " + std::to_string(bytes.size() - kHeaderBytes) + " of its " +
                                     std::to_string(length) + " bytes of ticks"
                               : "longer than its header says, by " + std::to_string(bytes.size() - kHeaderBytes - length) + " bytes");
    if (getU32(bytes, kChecksumAt) != checksumOf(bytes)) return refuse(why, "damaged: the checksum does not match");
    const uint32_t song = getU32(bytes, kSongAt);
    if (song != songNumber)
        return refuse(why, "the ghost of song " + std::to_string(song) + ", not of song " + std::to_string(songNumber));
    const uint32_t ticks = getU32(bytes, kTicksAt);
    if (ticks == 0) return refuse(why, "no ticks");
    if (ticks > kMaxTicks) return refuse(why, std::to_string(ticks) + " ticks, more than any ride has");

    TRideRecording ride;
    ride.angles.reserve(ticks);
    Reader in(bytes, kHeaderBytes);
    uint16_t angle = 0;
    while (ride.angles.size() < ticks) {
        uint64_t step = 0, length = 0;
        if (!in.varint(step, 3) || ((step & 1) != 0 && !in.varint(length, 4)))
            return refuse(why, "a run of angles is cut short or too long");
        const uint64_t run = (step & 1) != 0 ? (length >> 1) + 2 : 1;
        const bool mixed = (length & 1) != 0;
        step >>= 1;
        if (step > 0xFFFF) return refuse(why, "an angle's step is more than half a turn");
        if (run > ticks - ride.angles.size())
            return refuse(why, "a run of angles of " + std::to_string(run) + " ticks at tick " +
                                   std::to_string(ride.angles.size()) + " of " + std::to_string(ticks));
        const auto base = static_cast<uint16_t>(unzigzag(step));
        uint8_t bits = 0;
        for (uint64_t k = 0; k < run; ++k) {
            if (mixed && k % 8 == 0 && !in.byte(bits)) return refuse(why, "a run of angles is cut short");
            angle = static_cast<uint16_t>(angle + base + (mixed ? (bits >> (k % 8)) & 1 : 0));
            ride.angles.push_back(angle);
        }
        if (mixed && run % 8 != 0 && (bits >> (run % 8)) != 0)
            return refuse(why, "a run of angles has bits past its end");
    }

    uint64_t changes = 0;
    if (!in.varint(changes, 4)) return refuse(why, "the count of score changes is cut short or too long");
    if (changes > ticks) return refuse(why, std::to_string(changes) + " score changes in " + std::to_string(ticks) + " ticks");
    // Two bytes each at least: a count the bytes can't hold asks for no memory.
    if (changes > in.left() / 2) return refuse(why, "the score changes are cut short");
    ride.scores.reserve(changes);
    int64_t tick = 0, score = 0;
    for (uint64_t i = 0; i < changes; ++i) {
        uint64_t tickStep = 0, scoreStep = 0;
        if (!in.varint(tickStep, 4) || !in.varint(scoreStep, 5)) return refuse(why, "a score change is cut short or too long");
        tick += static_cast<int64_t>(tickStep);
        score += unzigzag(scoreStep);
        if ((i > 0 && tickStep == 0) || tick >= ticks)
            return refuse(why, "a score change at tick " + std::to_string(tick) + " is out of order or past the ride");
        if (scoreStep == 0 || score < INT32_MIN || score > INT32_MAX)
            return refuse(why, "a score change at tick " + std::to_string(tick) + " to " + std::to_string(score));
        ride.scores.push_back({static_cast<uint32_t>(tick), static_cast<int32_t>(score)});
    }
    if (!in.done()) return refuse(why, "bytes after the score changes");
    const auto finalScore = static_cast<int32_t>(getU32(bytes, kScoreAt));
    if (ride.finalScore() != finalScore)
        return refuse(why, "the ride ends at " + std::to_string(ride.finalScore()) + ", the header says " +
                               std::to_string(finalScore));
    return ride;
}

std::optional<TRideRecording> readGhostFile(const std::string& path, uint32_t songNumber) {
    auto skip = [&path](const std::string& why) -> std::optional<TRideRecording> {
        std::fprintf(stderr, "Sonorail: %s: skipped the ghost (%s)\n", path.c_str(), why.c_str());
        return std::nullopt;
    };
    // O_NONBLOCK: a FIFO put at the path opens at once instead of waiting for a writer, and is
    // then refused as no regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        return skip(std::strerror(errno));
    }
    struct stat info {};
    std::string bytes;
    std::string problem;
    if (fstat(fd, &info) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        problem = S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file";
    } else if (static_cast<uint64_t>(info.st_size) > kHeaderBytes + kMaxPayloadBytes) {
        problem = std::to_string(info.st_size) + " bytes, more than any ghost has";
    } else {
        // Never more than the cap, even from a file that grows while it is read.
        const size_t cap = kHeaderBytes + kMaxPayloadBytes + 1;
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
        if (problem.empty() && got == cap) problem = "more bytes than any ghost has";
    }
    close(fd);
    if (!problem.empty()) return skip(problem);
    std::string why;
    std::optional<TRideRecording> ride = decodeGhost(bytes, songNumber, &why);
    if (!ride) return skip(why);
    return ride;
}

bool writeGhostFile(const std::string& path, uint32_t songNumber, const TRideRecording& ride) {
    // A ghost the reader would skip is not worth a file.
    if (ride.empty() || ride.tickCount() > kMaxTicks) {
        errno = EINVAL;
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            errno = error.value();
            return false;
        }
    }
    return platformReplaceFile(path, encodeGhost(songNumber, ride));
}
