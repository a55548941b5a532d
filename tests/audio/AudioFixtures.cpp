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
