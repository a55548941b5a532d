/*
 * Builds a deterministic test song once and returns its path. benchSong picks a file name from
 * format and length in a songs folder beside the program, and only when that file is absent does
 * writeSong render it. writeSong pulls interleaved stereo samples from songSample one second at a
 * time and hands them to libsndfile as doubles, encoded as 16-bit PCM WAV or as MP3. songSample
 * advances a noise state owned by writeSong, so samples must be asked for in frame order, left
 * before right. averageBands reduces a spectrum to 50 band means.
 */
#include "BenchSong.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

double songSample(int64_t n, int channel, unsigned& noise) {
    const double t = static_cast<double>(n) / 44100.0;
    static const double roots[] = {110.0, 130.81, 98.0, 146.83, 123.47, 87.31, 164.81, 103.83};
    const int note = static_cast<int>(t * 4.0);
    // Notes last a quarter second. The root cycles through the eight values and is multiplied by
    // 1, 2 or 3 for each following block of eight notes: t = 2.3 s gives note 9 and 130.81 × 2 =
    // 261.62 Hz.
    const double root = roots[note % 8] * (1 + (note / 8) % 3);
    const double sinceNote = t - note / 4.0;
    double v = 0.0;
    for (double ratio : {1.0, 1.25, 1.5, 2.0}) v += 0.12 * std::sin(2.0 * M_PI * root * ratio * t);
    // Each note starts at full strength and decays towards 0.6 of it.
    v *= 0.6 + 0.4 * std::exp(-6.0 * sinceNote);
    noise = noise * 1664525u + 1013904223u;
    // The top 24 bits of the state, scaled to -0.5..0.5.
    const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5);
    const double sinceBeat = std::fmod(t, 0.5);
    v += hiss * (0.02 + 0.5 * std::exp(-30.0 * sinceBeat));
    return channel == 0 ? v : 0.8 * v + 0.05 * std::sin(2.0 * M_PI * 440.0 * t);
}

bool writeSong(const std::filesystem::path& path, ESongFormat format, int seconds) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format == ESongFormat::wav ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16)
                                             : (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    if (format == ESongFormat::mp3At192) {
        // Constant bit rate; libsndfile maps compression level 0.4 onto LAME's 192 kbps.
        int mode = SF_BITRATE_MODE_CONSTANT;
        double level = 0.4;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    // Doubles: Debian 12's libsndfile garbles 16-bit stereo on its way to the MP3 encoder.
    std::vector<double> block(2 * 44100);
    unsigned noise = 12345;
    const int64_t frames = static_cast<int64_t>(seconds) * 44100;
    for (int64_t start = 0; start < frames; start += 44100) {
        const int64_t count = std::min<int64_t>(44100, frames - start);
        for (int64_t i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c) block[static_cast<size_t>(2 * i + c)] = songSample(start + i, c, noise);
        sf_writef_double(file, block.data(), count);
    }
    return sf_close(file) == 0;
}

}  // namespace

std::filesystem::path benchSong(const char* program, ESongFormat format, int seconds) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(program, error).parent_path() / "songs";
    std::filesystem::create_directories(folder, error);
    const char* extension = format == ESongFormat::wav ? ".wav" : "-192k.mp3";
    std::filesystem::path path = folder / ("song-" + std::to_string(seconds) + "s" + extension);
    if (std::filesystem::exists(path)) return path;
    std::filesystem::path partial = path;
    // The song is written under a temporary name and renamed only on success, so an interrupted
    // run never leaves a truncated song under the name the exists check accepts.
    partial += ".partial";
    std::fprintf(stderr, "making %s ...\n", path.filename().c_str());
    if (!writeSong(partial, format, seconds)) return {};
    std::filesystem::rename(partial, path, error);
    return error ? std::filesystem::path{} : path;
}

void averageBands(const float* spectrum, float* bands) {
    for (int band = 0; band < 50; ++band) {
        float sum = 0.0f;
        // Reads bins 0 to 999; each band is the mean of 20 bins, as 0.05 times their sum.
        for (int bin = 20 * band; bin < 20 * band + 20; ++bin) sum += spectrum[bin];
        bands[band] = sum * 0.05f;
    }
}
