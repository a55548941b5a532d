// The ghost file's reader: any bytes are a ride or nothing with a reason, and a ride that reads
// is one the writer writes back as the same ride. The input is decoded twice: as it is (so the
// header and its checksum are tried), and with its checksum made right, so that the fuzzer gets
// past it to the ticks.
#include <zlib.h>

#include <climits>
#include <string>

#include "records/GhostFile.h"
#include "tests/fuzz/FuzzFile.h"

namespace {

uint32_t songOf(const std::string& bytes) {
    uint32_t song = 0;
    for (size_t i = 0; i < 4 && 12 + i < bytes.size(); ++i) song |= uint32_t{static_cast<unsigned char>(bytes[12 + i])} << (8 * i);
    return song;
}

void check(const std::string& bytes) {
    const uint32_t song = songOf(bytes);
    std::string why;
    const std::optional<TRideRecording> ride = decodeGhost(bytes, song, &why);
    if (!ride) {
        FUZZ_CHECK(!why.empty());
        return;
    }
    FUZZ_CHECK(ride->tickCount() >= 1 && ride->tickCount() <= (1u << 21));
    for (size_t i = 0; i < ride->scores.size(); ++i) {
        FUZZ_CHECK(ride->scores[i].tick < ride->tickCount());
        FUZZ_CHECK(i == 0 || ride->scores[i].tick > ride->scores[i - 1].tick);
        FUZZ_CHECK(ride->scores[i].score != (i == 0 ? 0 : ride->scores[i - 1].score));
    }
    FUZZ_CHECK(!decodeGhost(bytes, song + 1));
    const std::optional<TRideRecording> again = decodeGhost(encodeGhost(song, *ride), song);
    FUZZ_CHECK(again && *again == *ride);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    check(bytes);
    if (bytes.size() >= 32) {
        uLong crc = crc32(0L, Z_NULL, 0);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), 28);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()) + 32, static_cast<uInt>(bytes.size() - 32));
        for (int i = 0; i < 4; ++i) bytes[28 + i] = static_cast<char>(crc >> (8 * i));
        check(bytes);
    }
    return 0;
}
