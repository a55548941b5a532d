// Whether the ride's snapshot index keeps up with the music: the real playing channel on the
// output device (SDL's dummy driver under `make bench`), a 33 ms tick loop that follows the
// position exactly as the ride's process tick does, for 60 s. Drift is the snapshot index
// times the snapshot spacing, less the time actually heard.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "BenchSong.h"
#include "bench/BenchSummary.h"
#include "audio/AudioDiagnostics.h"
#include "external/Audio.h"

namespace {

// The analysis loop of the ride's init, keeping only where each snapshot was taken.
std::vector<uint64_t> snapshotPositions(const char* path, uint64_t& chunk) {
    std::vector<uint64_t> positions;
    AudioHandle channel = audioOpenFileStream(0, path, 0, 0, kAudioDecodeOnly);
    chunk = audioSecondsToBytes(channel, 0.033);
    float spectrum[1024];
    uint64_t last = 0;
    while (audioIsActive(channel)) {
        audioLevel(channel);
        uint64_t position = audioPositionBytes(channel, kAudioPositionBytes);
        if (position - last < chunk) continue;
        audioFetchFft(channel, spectrum, kAudioFft2048);
        positions.push_back(position);
        last = position;
    }
    audioFreeStream(channel);
    return positions;
}

// The ride's rule for following the playback: one step when more than one chunk was played
// since the previous tick, and a tick that finds the music further on than that catches up, as
// far as the last snapshot; snapshot k is due once the position has moved as far as k was
// taken after the first.
struct TFollower {
    const std::vector<uint64_t>& taken;
    uint64_t lastPlayPosition = 0;
    uint64_t dataIndex = 0;
    double worstDrift = 0;
    void tick(uint64_t position, uint64_t chunk) {
        if (position - lastPlayPosition > chunk) ++dataIndex;
        lastPlayPosition = position;
        for (size_t next = dataIndex + 1; next < taken.size() && taken[next] - taken[0] <= position; ++next)
            dataIndex = next;
    }
    double drift(double spacing, double heard) {
        double d = static_cast<double>(dataIndex) * spacing - heard;
        if (std::fabs(d) > std::fabs(worstDrift)) worstDrift = d;
        return d;
    }
};

}  // namespace

int main(int, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    constexpr int kSeconds = 60;
    const auto song = benchSong(argv[0], ESongFormat::wav, kSeconds + 10);
    if (song.empty()) return 1;

    uint64_t chunk = 0;
    const std::vector<uint64_t> snapshots = snapshotPositions(song.c_str(), chunk);
    if (snapshots.size() < 2) return 1;
    const double bytesPerSecond = 44100.0 * 4;
    const double spacing = (snapshots.back() - snapshots.front()) / bytesPerSecond / (snapshots.size() - 1);

    if (audioInitDevice(-1, 44100, 0, nullptr, nullptr) == 0) {
        std::fprintf(stderr, "no output device\n");
        return 1;
    }
    AudioHandle music = audioOpenFileStream(0, song.c_str(), 0, 0, 0);
    if (music == 0 || audioPlay(music, 0) == 0) return 1;

    // The ride as it is, and the same rule fed the unstepped position, for comparison.
    TFollower ride{snapshots}, unstepped{snapshots};
    const auto tick = std::chrono::milliseconds(33);
    auto next = std::chrono::steady_clock::now();
    const int ticks = kSeconds * 1000 / 33;
    for (int i = 0; i < ticks; ++i) {
        next += tick;
        std::this_thread::sleep_until(next);
        ride.tick(audioPositionBytes(music, kAudioPositionBytes), chunk);
        unstepped.tick(audioHeardFrames(music) * 4, chunk);
        const double heard = audioHeardFrames(music) * 4 / bytesPerSecond;
        ride.drift(spacing, heard);
        unstepped.drift(spacing, heard);
    }
    const double heard = audioHeardFrames(music) * 4 / bytesPerSecond;
    audioShutdown();

    std::printf("snapshot spacing: %.2f ms (%zu snapshots of a %d s song); chunk %llu bytes; %d ticks of 33 ms\n",
                spacing * 1000.0, snapshots.size(), kSeconds + 10, static_cast<unsigned long long>(chunk), ticks);
    std::printf("heard after the ticks: %.3f s; dataIndex %llu\n", heard,
                static_cast<unsigned long long>(ride.dataIndex));
    std::printf("dataIndex drift after %d s: %+.3f s (largest %+.3f s; goal: within 0.25 s)\n", kSeconds,
                ride.drift(spacing, heard), ride.worstDrift);
    benchSummary("dataIndex drift, 60 s of playback", std::fabs(ride.worstDrift) <= 0.25, "within 0.25 s",
                 "%+.3f s at the end, largest %+.3f s", ride.drift(spacing, heard), ride.worstDrift);
    std::printf("  for comparison, the same rule on unstepped positions: %+.3f s after %d s (dataIndex %llu)\n",
                unstepped.drift(spacing, heard), kSeconds, static_cast<unsigned long long>(unstepped.dataIndex));
    return 0;
}
