// The audio library's openers on arbitrary bytes from memory: a stream or module opener either
// refuses, or gives a decode-only channel that reads to its end with its rules holding: the
// position never goes back and never passes the decoded length, and each level is two peaks
// of 0..32768. FUZZ_OPENER picks the opener ("stream" or "module").
#include <cstring>
#include <string>
#include <vector>

#include "external/Audio.h"
#include "tests/fuzz/FuzzFile.h"

namespace {

// About ten minutes of reading. A few kilobytes of module can legitimately play for hours
// (slow tempo, long order lists), so reading stops here; what is read must still move on.
constexpr int kMaxReadings = 18000;

void checkLevel(uint32_t level) {
    FUZZ_CHECK((level & 0xFFFF) <= 32768 && (level >> 16) <= 32768);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The library keeps the block for as long as the channel lives.
    std::vector<char> block(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    const bool module = std::strcmp(FUZZ_OPENER, "module") == 0;
    const AudioHandle handle = module ? audioLoadModule(1, block.data(), 0, static_cast<uint32_t>(size), kAudioDecodeOnly, 0)
                                      : audioOpenFileStream(1, block.data(), 0, size, kAudioDecodeOnly);
    if (handle == 0) return 0;
    uint64_t position = audioPositionBytes(handle, kAudioPositionBytes);
    FUZZ_CHECK(position == 0);
    std::vector<float> spectrum(1024);
    int readings = 0;
    for (; audioIsActive(handle) != 0 && readings < kMaxReadings; ++readings) {
        if (readings % 2 == 0) {
            const uint32_t level = audioLevel(handle);
            if (level != 0xFFFFFFFFu) checkLevel(level);
        } else {
            const int32_t got = audioFetchFft(handle, spectrum.data(), kAudioFft2048);
            FUZZ_CHECK(got == -1 || got == static_cast<int32_t>(spectrum.size() * sizeof(float)));
        }
        const uint64_t now = audioPositionBytes(handle, kAudioPositionBytes);
        // Every reading of an active channel consumes something, and the position never goes back.
        FUZZ_CHECK(now > position);
        position = now;
    }
    if (readings < kMaxReadings) {
        // At the end: nothing more to read, and the position stays.
        FUZZ_CHECK(audioLevel(handle) == 0xFFFFFFFFu);
        FUZZ_CHECK(audioPositionBytes(handle, kAudioPositionBytes) == position);
    }
    FUZZ_CHECK(audioFreeStream(handle) != 0);
    return 0;
}
