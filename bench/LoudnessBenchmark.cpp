// What the loudness meter costs: 5 minutes of 44.1 kHz stereo fed to it in the pieces a decode
// channel hands over (a 20 ms level reading, then a 2048-frame spectrum fetch), median of 7 rounds.
//
//   bench_loudness
#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "audio/Loudness.h"
#include "bench/BenchSummary.h"

namespace {

// Processor time of this thread in ms: the machine may be busy with other work.
double cpuNow() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace

int main() {
    constexpr int kRate = 44100;
    constexpr int64_t kFrames = 5 * 60 * int64_t{kRate};
    // Music-like: a few tones over noise, swelling and fading, never silent and never clipping.
    std::vector<int16_t> song(static_cast<size_t>(kFrames) * 2);
    std::mt19937 generator(3);
    std::uniform_real_distribution<double> noise(-0.1, 0.1);
    for (int64_t n = 0; n < kFrames; ++n) {
        const double t = double(n) / kRate;
        const double swell = 0.5 + 0.4 * std::sin(2 * M_PI * t / 20);
        for (int c = 0; c < 2; ++c) {
            const double v = swell * (0.4 * std::sin(2 * M_PI * (110 + 55 * c) * t) + 0.2 * std::sin(2 * M_PI * 1760 * t)) +
                             noise(generator);
            song[static_cast<size_t>(2 * n + c)] = static_cast<int16_t>(std::lround(v * 32767));
        }
    }
    std::vector<double> times;
    double lufs = 0;
    for (int round = 0; round < 7; ++round) {
        const double start = cpuNow();
        CLoudnessMeter meter(kRate, 2);
        for (int64_t at = 0, turn = 0; at < kFrames; ++turn) {
            const int64_t take = std::min<int64_t>(turn % 2 == 0 ? kRate / 50 : 2048, kFrames - at);
            meter.add(song.data() + at * 2, take);
            at += take;
        }
        lufs = meter.integrated();
        times.push_back(cpuNow() - start);
    }
    std::sort(times.begin(), times.end());
    std::printf("loudness meter, 5 minutes of 44.1 kHz stereo: %.1f ms (processor time, median of 7; fastest %.1f), %.2f LUFS\n",
                times[3], times[0], lufs);
    benchSummary("loudness meter, 5 minutes of stereo", times[3] < 40.0, "< 40 ms", "%.1f ms", times[3]);
    return 0;
}
