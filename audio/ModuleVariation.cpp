#include "audio/ModuleVariation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The layout of an IT file (MPTM files share it): a fixed header, the order list, then tables of
// 32-bit offsets to the instrument headers, sample headers and packed patterns.
constexpr size_t kHeaderSize = 192;
constexpr size_t kInstrumentSize = 554;
constexpr size_t kSampleHeaderSize = 80;
constexpr size_t kPatternHeaderSize = 8;
// libopenmpt reads no more than these; what lies beyond is never played.
constexpr size_t kMostInstruments = 255;
constexpr size_t kMostSamples = 3999;

constexpr size_t kVolumeVariation = 26;  // in an instrument header, 0..100
constexpr size_t kPanningVariation = 27;  // in an instrument header, 0..64
constexpr size_t kAutoVibratoDepth = 77;  // in a sample header
constexpr size_t kAutoVibratoType = 79;   // in a sample header; the low three bits, 3 is random

constexpr uint16_t kFlagInstruments = 0x04;
constexpr unsigned char kEffectS = 19;  // the 'S' column command, as stored in patterns
constexpr unsigned char kRandomWaveform = 3;

struct TRegion {
    size_t begin, end;
    bool operator<(const TRegion& other) const {
        return begin != other.begin ? begin < other.begin : end < other.end;
    }
    bool operator==(const TRegion& other) const = default;
};

struct TEdit {
    size_t offset;
    unsigned char value;
};

class CModuleView {
public:
    explicit CModuleView(std::span<unsigned char> bytes) : bytes(bytes) {}
    bool has(size_t offset, size_t count) const { return offset <= bytes.size() && count <= bytes.size() - offset; }
    unsigned char u8(size_t offset) const { return bytes[offset]; }
    uint16_t u16(size_t offset) const { return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8); }
    uint32_t u32(size_t offset) const {
        return static_cast<uint32_t>(u16(offset)) | static_cast<uint32_t>(u16(offset + 2)) << 16;
    }
    size_t size() const { return bytes.size(); }

private:
    std::span<unsigned char> bytes;
};

// OpenMPT keeps more instrument settings after the sample data: "XTPM", then per setting a code
// (stored back to front), its size for one instrument and that many bytes for each instrument
// loaded, up to the song's settings ("STPM"), MPTM's own trailer ("228\x04") or the end. Four
// settings are ranges drawn from at random on every note: volume, panning, cutoff, resonance.
// The block is found by its signature and counts only when the whole chain of settings holds
// together and there is exactly one such chain; its variations are then zeroed. Returns the
// block's extent, or an empty one.
TRegion scanInstrumentExtensions(const CModuleView& file, size_t from, size_t instruments, std::vector<TEdit>& edits) {
    std::vector<TEdit> found;
    TRegion block{0, 0};
    // A real module has one; sample data may hold a stray signature or two, a hostile file many.
    int signatures = 0;
    for (size_t at = from; file.has(at, 4); ++at) {
        if (file.u8(at) != 'X' || file.u8(at + 1) != 'T' || file.u8(at + 2) != 'P' || file.u8(at + 3) != 'M') continue;
        if (++signatures > 8) return {0, 0};
        std::vector<TEdit> candidate;
        size_t field = at + 4;
        bool whole = true;
        while (file.has(field, 6)) {
            const uint32_t code = file.u32(field);
            if (code == 0x4D505453 || code == 0x04383232 || (code & 0x80808080) || !(code & 0x60606060)) break;
            const size_t length = static_cast<size_t>(file.u16(field + 4)) * instruments;
            if (!file.has(field + 6, length)) {
                whole = false;
                break;
            }
            const unsigned char kind = file.u8(field + 3);
            // The player reads each of them as one byte, and a setting of any other size not at all.
            const bool variation = file.u8(field) == '.' && file.u8(field + 1) == '.' && file.u8(field + 2) == 'S' &&
                                   (kind == 'V' || kind == 'P' || kind == 'C' || kind == 'R') &&
                                   file.u16(field + 4) == 1;
            if (variation)
                for (size_t b = field + 6; b < field + 6 + length; ++b)
                    if (file.u8(b) != 0) candidate.push_back({b, 0});
            field += 6 + length;
        }
        if (!whole) continue;
        if (block.end != 0) return {0, 0};  // two chains: which one the player reads is not certain
        block = {at, field};
        found = std::move(candidate);
    }
    edits.insert(edits.end(), found.begin(), found.end());
    return block;
}

// Walks one packed pattern as the player does and notes each S3x/S4x/S5x that asks for the random
// waveform. Repeated cells ("same command as last time") carry no bytes of their own, so they
// follow the rewritten original.
void scanPattern(const CModuleView& file, size_t begin, size_t end, unsigned rows, std::vector<TEdit>& edits) {
    std::array<unsigned char, 128> masks{};
    size_t at = begin;
    unsigned row = 0;
    while (row < rows && at < end) {
        unsigned char channelByte = file.u8(at++);
        if (channelByte == 0) {
            ++row;
            continue;
        }
        unsigned channel = channelByte & 0x7F;
        if (channel != 0) --channel;
        if (channelByte & 0x80) {
            if (at >= end) return;
            masks[channel] = file.u8(at++);
        }
        const unsigned char mask = masks[channel];
        at += (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1);  // note, instrument, volume column
        if (mask & 8) {
            if (at > end || end - at < 2) return;
            const unsigned char command = file.u8(at), parameter = file.u8(at + 1);
            const unsigned char which = parameter >> 4;
            if (command == kEffectS && (which == 3 || which == 4 || which == 5) && (parameter & 0x0F) == kRandomWaveform)
                edits.push_back({at + 1, static_cast<unsigned char>(parameter & 0xF0)});  // sine
            at += 2;
        }
    }
}

}  // namespace

size_t removeRandomVariation(std::span<unsigned char> module) {
    const CModuleView file(module);
    if (!file.has(0, kHeaderSize) || std::memcmp(module.data(), "IMPM", 4) != 0) return 0;
    const size_t orders = file.u16(0x20), instruments = file.u16(0x22), samples = file.u16(0x24),
                 patterns = file.u16(0x26);
    const uint16_t madeWith = file.u16(0x28), compatibleWith = file.u16(0x2A), flags = file.u16(0x2C);
    // A few early MPTM versions stored the order list in another shape; those files are left alone.
    if (madeWith > 0x88A && madeWith <= 0x88D) return 0;
    const size_t tables = kHeaderSize + orders;
    const size_t tablesEnd = tables + 4 * (instruments + samples + patterns);
    if (!file.has(0, tablesEnd)) return 0;

    std::vector<TRegion> regions{{0, tablesEnd}};
    std::vector<TEdit> edits;
    auto zero = [&](size_t offset) {
        if (file.u8(offset) != 0) edits.push_back({offset, 0});
    };

    // Instruments count only in instrument mode, and only the newer header has the variation bytes.
    size_t loadedInstruments = 0;
    if (flags & kFlagInstruments) {
        for (size_t i = 0; i < std::min(instruments, kMostInstruments); ++i) {
            const size_t at = file.u32(tables + 4 * i);
            if (at == 0 || !file.has(at, kInstrumentSize)) continue;
            ++loadedInstruments;
            regions.push_back({at, at + kInstrumentSize});
            if (compatibleWith < 0x200) continue;
            zero(at + kVolumeVariation);
            zero(at + kPanningVariation);
        }
    }
    for (size_t i = 0; i < std::min(samples, kMostSamples); ++i) {
        const size_t at = file.u32(tables + 4 * (instruments + i));
        if (at == 0 || !file.has(at, kSampleHeaderSize)) continue;
        regions.push_back({at, at + kSampleHeaderSize});
        const unsigned char type = file.u8(at + kAutoVibratoType);
        if ((type & 7) == kRandomWaveform && (file.u8(at + kAutoVibratoDepth) & 0x7F) != 0)
            edits.push_back({at + kAutoVibratoType, static_cast<unsigned char>(type & ~7)});  // sine
    }
    for (size_t i = 0; i < patterns; ++i) {
        const size_t at = file.u32(tables + 4 * (instruments + samples + i));
        if (at == 0 || !file.has(at, kPatternHeaderSize)) continue;
        const size_t begin = at + kPatternHeaderSize;
        const size_t end = begin + std::min<size_t>(file.u16(at), file.size() - begin);
        regions.push_back({at, end});
        scanPattern(file, begin, end, file.u16(at + 2), edits);
    }

    const TRegion extensions = scanInstrumentExtensions(file, tablesEnd, loadedInstruments, edits);
    if (extensions.end != 0) regions.push_back(extensions);

    // Pieces that share bytes (beyond the same piece listed twice) mean the file is not what its
    // tables say; rewriting one piece could then change another, so nothing is touched.
    std::sort(regions.begin(), regions.end());
    regions.erase(std::unique(regions.begin(), regions.end()), regions.end());
    for (size_t i = 1; i < regions.size(); ++i)
        if (regions[i].begin < regions[i - 1].end) return 0;

    size_t changed = 0;
    for (const TEdit& edit : edits) {
        if (module[edit.offset] == edit.value) continue;  // a piece listed twice
        module[edit.offset] = edit.value;
        ++changed;
    }
    return changed;
}
