// Music files made on the spot for the audio tests: tones written with libsndfile in the
// formats we read, and a tiny tracker module assembled byte by byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A temporary folder that removes itself.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
    std::filesystem::path path;
};

enum class EToneFormat { wav, flac, vorbis, opus, mp3 };
const char* formatName(EToneFormat format);
bool isLossless(EToneFormat format);
// Whether this machine's libsndfile can write the format (MP3 needs its LAME support).
bool canWrite(EToneFormat format);

// Sample value (−1..1) of channel c at frame n.
using TSignal = std::function<double(int64_t n, int c)>;
TSignal sine(double hertz, int rate, double amplitude = 1.0);
TSignal silence();

// Writes frames of the signal; false (with a test failure) if libsndfile refuses.
bool writeTone(const std::filesystem::path& path, EToneFormat format, int rate, int channels, int64_t frames,
               const TSignal& signal);

// A four-channel ProTracker module: one pattern, a looped square-wave note, 1.02 s long.
std::vector<unsigned char> tinyModule();

// The same module with random vibrato and tremolo waveforms (E43, E73) driving vibrato and tremolo
// on two more channels.
std::vector<unsigned char> modWithRandomWaveforms();

// What chance an IT module asks for: the instrument's random volume and panning variation, random
// sample auto-vibrato, random waveforms selected by S33, S43 and S53.
struct TItRandomness {
    bool volumeVariation = false;
    bool panningVariation = false;
    bool autoVibrato = false;
    bool vibratoWaveform = false;
    bool tremoloWaveform = false;
    bool panbrelloWaveform = false;
    // The filter's random cutoff and resonance variation, kept where OpenMPT keeps them: in the
    // extended instrument settings after the sample data, which filterSettings adds (with the
    // instrument's filter on).
    bool cutoffVariation = false;
    bool resonanceVariation = false;
    bool filterSettings = false;
};
// An IT module, 3.8 s: one instrument over one looped sample, three channels retriggering notes
// every eight rows under vibrato, tremolo and panbrello and auto-vibrato. Without randomness the
// waveforms are sine (S30, S40, S50, auto-vibrato type 0) and the variations 0; each piece of
// randomness changes only the byte that selects it.
std::vector<unsigned char> itModule(const TItRandomness& randomness);

// Runs ffmpeg quietly with these arguments (paths quoted with quoted()); false if it fails.
bool runFfmpeg(const std::string& arguments);
std::string quoted(const std::filesystem::path& path);

void writeBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> readBytes(const std::filesystem::path& path);
