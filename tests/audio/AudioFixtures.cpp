#include "AudioFixtures.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {
// Run on their own, outside `make test`, the tests still need a device that needs no hardware.
const bool kDummyDriver = setenv("SDL_AUDIODRIVER", "dummy", 0) == 0;
}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sonorail-audio-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

namespace {

int sndfileFormat(EToneFormat format) {
    switch (format) {
        case EToneFormat::wav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        case EToneFormat::flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        case EToneFormat::vorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case EToneFormat::opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case EToneFormat::mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

}  // namespace

const char* formatName(EToneFormat format) {
    switch (format) {
        case EToneFormat::wav: return "wav";
        case EToneFormat::flac: return "flac";
        case EToneFormat::vorbis: return "ogg";
        case EToneFormat::opus: return "opus";
        case EToneFormat::mp3: return "mp3";
    }
    return "?";
}

bool isLossless(EToneFormat format) { return format == EToneFormat::wav || format == EToneFormat::flac; }

bool canWrite(EToneFormat format) {
    SF_INFO info{};
    info.samplerate = format == EToneFormat::opus ? 48000 : 44100;
    info.channels = 2;
    info.format = sndfileFormat(format);
    return sf_format_check(&info) != 0;
}

TSignal sine(double hertz, int rate, double amplitude) {
    return [=](int64_t n, int) { return amplitude * std::sin(2.0 * M_PI * hertz * static_cast<double>(n) / rate); };
}

TSignal silence() {
    return [](int64_t, int) { return 0.0; };
}

bool writeTone(const std::filesystem::path& path, EToneFormat format, int rate, int channels, int64_t frames,
               const TSignal& signal) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = sndfileFormat(format);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "libsndfile cannot write " << path << ": " << sf_strerror(nullptr);
        return false;
    }
    // Doubles, not shorts: Debian 12's libsndfile garbles 16-bit stereo on its way to the MP3
    // encoder (half of every block is left uninitialised).
    std::vector<double> block(4096 * static_cast<size_t>(channels));
    for (int64_t start = 0; start < frames; start += 4096) {
        int64_t count = std::min<int64_t>(4096, frames - start);
        for (int64_t n = 0; n < count; ++n)
            for (int c = 0; c < channels; ++c) {
                block[static_cast<size_t>(n * channels + c)] = std::clamp(signal(start + n, c), -1.0, 1.0);
            }
        sf_writef_double(file, block.data(), count);
    }
    return sf_close(file) == 0;
}

std::vector<unsigned char> tinyModule() {
    std::vector<unsigned char> mod(1084, 0);
    const char title[] = "sonorail test";
    std::copy(title, title + sizeof title - 1, mod.begin());
    // Sample 1: 32 bytes of square wave, looped over all of them, full volume.
    unsigned char* sample = mod.data() + 20;
    sample[22] = 0, sample[23] = 16;  // length in words
    sample[25] = 64;                  // volume
    sample[26] = 0, sample[27] = 0;   // loop start
    sample[28] = 0, sample[29] = 16;  // loop length in words
    for (int s = 1; s < 31; ++s) mod[20 + 30 * s + 29] = 1;  // empty samples: loop length 1
    mod[950] = 1;    // song length: one order
    mod[951] = 127;  // restart position
    // orders 952..1079 all play pattern 0
    mod[1080] = 'M', mod[1081] = '.', mod[1082] = 'K', mod[1083] = '.';

    std::vector<unsigned char> pattern(64 * 4 * 4, 0);
    auto cell = [&](int row, int channel) { return pattern.data() + (row * 4 + channel) * 4; };
    // Row 0: sample 1 at period 428 on channel 0, speed 3.
    unsigned char* note = cell(0, 0);
    note[0] = 0x01;  // sample high nibble 0, period high nibble 1
    note[1] = 0xAC;  // period low byte: 0x1AC = 428
    note[2] = 0x1F;  // sample low nibble 1, effect F
    note[3] = 0x03;  // speed 3
    // Row 16: pattern break, which ends this one-order song (16 rows × 3 ticks × 20 ms).
    unsigned char* stop = cell(16, 1);
    stop[2] = 0x0D;
    mod.insert(mod.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 32; ++i) mod.push_back(i < 16 ? 0x60 : 0xA0);
    return mod;
}

void writeBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool runFfmpeg(const std::string& arguments) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
    return std::system(command.c_str()) == 0;
}

// Our temporary folders hold no quotes, so single quotes are enough for the shell.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::vector<unsigned char> modWithRandomWaveforms() {
    std::vector<unsigned char> mod = tinyModule();
    auto cell = [&](int row, int channel) { return mod.data() + 1084 + (row * 4 + channel) * 4; };
    for (int row = 0; row < 16; ++row)
        for (int channel : {2, 3}) {
            unsigned char* at = cell(row, channel);
            if (row % 4 == 0) at[0] = 0x01, at[1] = channel == 2 ? 0x40 : 0x1C, at[2] = 0x10;  // sample 1
            // Row 0 picks the random waveform, the rest vibrate (4) or tremble (7) deep and fast.
            at[2] = static_cast<unsigned char>((at[2] & 0xF0) | (row == 0 ? 0x0E : channel == 2 ? 0x04 : 0x07));
            at[3] = row == 0 ? (channel == 2 ? 0x43 : 0x73) : 0xCF;
        }
    return mod;
}

namespace {

void put16(std::vector<unsigned char>& bytes, size_t at, unsigned value) {
    bytes[at] = static_cast<unsigned char>(value), bytes[at + 1] = static_cast<unsigned char>(value >> 8);
}
void put32(std::vector<unsigned char>& bytes, size_t at, uint32_t value) {
    put16(bytes, at, value & 0xFFFF), put16(bytes, at + 2, value >> 16);
}

}  // namespace

std::vector<unsigned char> itModule(const TItRandomness& randomness) {
    // 64 rows; every cell spells out its mask. Channels 1-3: vibrato (H), tremolo (R), panbrello (Y).
    std::vector<unsigned char> cells;
    const unsigned char effects[3] = {8, 18, 25};
    const bool random[3] = {randomness.vibratoWaveform, randomness.tremoloWaveform, randomness.panbrelloWaveform};
    for (int row = 0; row < 64; ++row) {
        for (unsigned char channel = 0; channel < 3; ++channel) {
            const bool note = row % 8 == 0;
            cells.push_back(static_cast<unsigned char>((channel + 1) | 0x80));
            cells.push_back(note ? 0x0B : 0x08);
            if (note) cells.push_back(static_cast<unsigned char>(48 + 4 * channel)), cells.push_back(1);
            if (row == 0) {
                cells.push_back(19);  // S3x, S4x, S5x: the waveform
                cells.push_back(static_cast<unsigned char>(((3 + channel) << 4) | (random[channel] ? 3 : 0)));
            } else {
                cells.push_back(effects[channel]), cells.push_back(0x8F);
            }
        }
        cells.push_back(0);
    }
    // "XTPM", then cutoff and resonance variation: code back to front, one byte per instrument.
    const unsigned char settings[] = {'X', 'T', 'P', 'M', '.', '.', 'S', 'C', 1, 0,
                                      static_cast<unsigned char>(randomness.cutoffVariation ? 64 : 0),
                                      '.', '.', 'S', 'R', 1, 0,
                                      static_cast<unsigned char>(randomness.resonanceVariation ? 64 : 0)};

    // Header, two orders (pattern 0, end), one offset each for instrument, sample and pattern, then
    // those, the sample data and (as the player looks for them right after it) the settings.
    constexpr size_t orders = 2, instrumentAt = 192 + orders + 12, sampleAt = instrumentAt + 554,
                     patternAt = sampleAt + 80, sampleLength = 64;
    const size_t sampleDataAt = patternAt + 8 + cells.size();
    std::vector<unsigned char> it(sampleDataAt + sampleLength, 0);
    std::copy_n("IMPM", 4, it.begin());
    std::copy_n("sonorail chance", 15, it.begin() + 4);
    put16(it, 0x20, orders), put16(it, 0x22, 1), put16(it, 0x24, 1), put16(it, 0x26, 1);
    put16(it, 0x28, 0x0214), put16(it, 0x2A, 0x0214);  // made with, compatible with IT 2.14
    put16(it, 0x2C, 0x01 | 0x04 | 0x08);                 // stereo, instruments, linear slides
    it[0x30] = 128, it[0x31] = 48, it[0x32] = 3, it[0x33] = 125, it[0x34] = 128;  // volumes, speed, tempo, separation
    std::fill_n(it.begin() + 0x40, 64, 32);  // channels centred
    std::fill_n(it.begin() + 0x80, 64, 64);  // at full volume
    it[192] = 0, it[193] = 0xFF;
    put32(it, 192 + orders, instrumentAt), put32(it, 196 + orders, sampleAt), put32(it, 200 + orders, patternAt);

    unsigned char* instrument = it.data() + instrumentAt;
    std::copy_n("IMPI", 4, instrument);
    instrument[23] = 60, instrument[24] = 128, instrument[25] = 32;  // pitch-pan centre, global volume, panning
    instrument[26] = randomness.volumeVariation ? 100 : 0;
    instrument[27] = randomness.panningVariation ? 64 : 0;
    put16(it, instrumentAt + 28, 0x0214);
    instrument[30] = 1;     // one sample
    instrument[0x3D] = 0xFF;  // no MIDI program
    if (randomness.filterSettings) instrument[0x3A] = 0x80 | 64, instrument[0x3B] = 0x80 | 32;  // cutoff, resonance
    for (int note = 0; note < 120; ++note)
        instrument[0x40 + 2 * note] = static_cast<unsigned char>(note), instrument[0x41 + 2 * note] = 1;

    unsigned char* sample = it.data() + sampleAt;
    std::copy_n("IMPS", 4, sample);
    sample[17] = 64, sample[18] = 0x01 | 0x10, sample[19] = 64;  // global volume, has data and loops, volume
    sample[46] = 0x01;                                          // signed
    put32(it, sampleAt + 48, sampleLength), put32(it, sampleAt + 56, sampleLength);  // length, loop end
    put32(it, sampleAt + 60, 8363 * 4);                                              // C-5 plays at 523 Hz
    put32(it, sampleAt + 72, static_cast<uint32_t>(sampleDataAt));
    sample[76] = 48, sample[77] = 48, sample[78] = 64;  // auto-vibrato rate, depth, sweep
    sample[79] = randomness.autoVibrato ? 3 : 0;

    put16(it, patternAt, static_cast<unsigned>(cells.size())), put16(it, patternAt + 2, 64);
    std::copy(cells.begin(), cells.end(), it.begin() + patternAt + 8);
    for (size_t i = 0; i < sampleLength; ++i) it[sampleDataAt + i] = static_cast<unsigned char>(i < 32 ? 96 : -96);
    if (randomness.filterSettings) it.insert(it.end(), std::begin(settings), std::end(settings));
    return it;
}
