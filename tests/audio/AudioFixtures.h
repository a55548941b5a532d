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

// Runs ffmpeg quietly with these arguments (paths quoted with quoted()); false if it fails.
bool runFfmpeg(const std::string& arguments);
std::string quoted(const std::filesystem::path& path);

void writeBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> readBytes(const std::filesystem::path& path);
