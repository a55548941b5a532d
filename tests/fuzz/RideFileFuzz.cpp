// The ride file's reader: any bytes are a ride or nothing with a reason, a ride that reads holds
// only what the writer could have written and is written back as the same ride. The input is
// decoded twice: as it is, and with its recording's byte count and the recording's checksum made
// right, so that the fuzzer gets past them to the header's fields and the ticks. The bytes are
// also a song title, whose file name must be a safe one.
#include <zlib.h>

#include <climits>
#include <cmath>
#include <string>

#include "platform/Utf8.h"
#include "records/RideFile.h"
#include "records/RideHistory.h"
#include "records/SongIdentity.h"
#include "tests/fuzz/FuzzFile.h"

namespace {

void check(const std::string& bytes) {
    std::string why;
    const std::optional<TSentRide> ride = decodeRideFile(bytes, &why);
    if (!ride) {
        FUZZ_CHECK(!why.empty());
        FUZZ_CHECK(why.back() != '.');
        return;
    }
    FUZZ_CHECK(validRiderName(ride->riderName));
    FUZZ_CHECK(ride->riderName.size() <= kRiderNameMaxBytes);
    FUZZ_CHECK(!ride->recording.empty());
    FUZZ_CHECK(ride->recording.finalScore() == ride->score);
    FUZZ_CHECK(ride->endedAt >= 0 && ride->endedAt <= kLatestRideTime);
    FUZZ_CHECK(std::isfinite(ride->songSeconds) && ride->songSeconds > 0.0);
    FUZZ_CHECK(!songPrintOf(ride->songPrint).empty());
    const std::optional<TSentRide> again = decodeRideFile(encodeRideFile(*ride));
    FUZZ_CHECK(again && *again == *ride);
}

// The bytes with "recording=" saying how many follow the header, and the ghost's checksum over
// them made right (its layout: the CRC-32 of bytes 0 to 27 and 32 on, at 28).
std::string mended(std::string bytes) {
    const size_t end = bytes.find("\n\n");
    if (end == std::string::npos) return {};
    const size_t key = bytes.rfind("\nrecording=", end);
    if (key == std::string::npos) return {};
    std::string recording = bytes.substr(end + 2);
    if (recording.size() >= 32) {
        uLong crc = crc32(0L, Z_NULL, 0);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(recording.data()), 28);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(recording.data()) + 32,
                    static_cast<uInt>(recording.size() - 32));
        for (int i = 0; i < 4; ++i) recording[28 + i] = static_cast<char>(crc >> (8 * i));
    }
    return bytes.substr(0, key) + "\nrecording=" + std::to_string(recording.size()) + "\n\n" + recording;
}

void checkFileName(const std::string& title) {
    const std::string name = rideFileNameFor(title, INT32_MIN);
    FUZZ_CHECK(!name.empty() && name.size() <= 200);
    FUZZ_CHECK(platformIsUtf8(name));
    FUZZ_CHECK(name[0] != '.' && name[0] != '-' && name[0] != ' ');
    for (size_t at = 0; at < name.size(); ++at) {
        const auto byte = static_cast<unsigned char>(name[at]);
        FUZZ_CHECK(byte >= 0x20 && byte != 0x7F && byte != '/');
        FUZZ_CHECK(!(byte == 0xC2 && at + 1 < name.size() && static_cast<unsigned char>(name[at + 1]) <= 0x9F));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    check(bytes);
    const std::string fixed = mended(bytes);
    if (!fixed.empty() && fixed != bytes) check(fixed);
    checkFileName(bytes);
    return 0;
}
