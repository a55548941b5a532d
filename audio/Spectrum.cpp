#include "audio/Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

// Built with -O3 -fno-math-errno (see CMakeLists.txt): these loops run for every snapshot of
// every song, and vectorised they cost a fraction of the transform itself.

namespace {

// FFTW's planner is not thread-safe, its executor is: one kit per rate, made once under a lock
// and kept for the life of the process, run on each thread's own buffers. FFTW_ESTIMATE plans
// in microseconds; measuring would cost more than one song's worth of transforms saves. A song
// has one rate, so a process meets few kits.
// Whether FFTW has fast algorithms for every prime factor of a length. It has them for 11
// and 13 too, but measured slower there than at a 7-smooth length nearby (4459 = 7³ × 13:
// 61 µs, 4480: 29 µs).
bool fastLength(int length) {
    for (int prime : {2, 3, 5, 7})
        while (length % prime == 0) length /= prime;
    return length == 1;
}

int nearestFastLength(int rate) {
    const double exact = static_cast<double>(kFftSize) * rate / kFftReferenceRate;
    if (exact <= 2.0) return 2;
    int below = static_cast<int>(std::floor(exact));
    while (below > 2 && !fastLength(below)) --below;
    int above = static_cast<int>(std::ceil(exact));
    while (!fastLength(above)) ++above;
    return exact - below <= above - exact ? below : above;
}

struct TSpectrumKit {
    int rate = 0;
    int size = 0;  // the transform's length, fftLengthAt(rate)
    fftwf_plan plan = nullptr;
    // Hann weight, the 1/32768 sample scale and the amplitude scale in one factor per sample.
    std::vector<float> weight;
    // When size is not exactly 2048 × rate / 44100, bin k is read at a fractional position of
    // the transform: fraction[k] of the way from its bin k + shift to the next. The shift
    // changes only every few hundred bins (size is within 0.5 % of the exact length), so the
    // reading goes run by run over contiguous bins, which vectorises. Empty when the bins are
    // the transform's own.
    struct TRun {
        int first, end, shift;
    };
    std::vector<TRun> runs;
    std::vector<float> fraction;
    int reached = 0;     // bins below the file's Nyquist frequency; the rest read 0
    int magnitudes = 0;  // transform bins whose magnitude the reading needs
};

const TSpectrumKit& makeKit(int rate) {
    auto* k = new TSpectrumKit;
    const int size = nearestFastLength(rate);
    k->rate = rate;
    k->size = size;
    float* in = fftwf_alloc_real(static_cast<size_t>(size));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(size / 2 + 1));
    k->plan = fftwf_plan_dft_r2c_1d(size, in, out, FFTW_ESTIMATE);
    fftwf_free(in);
    fftwf_free(out);
    k->weight.resize(static_cast<size_t>(size));
    for (int n = 0; n < size; ++n) {
        // A sine of amplitude A centred on a bin gives |X| = A × N / 2 × the window's mean
        // (its coherent gain). The periodic window's mean is exactly 0.5 at any length, so
        // dividing by N / 4 makes the bin read A: a full-scale sine reads 1.0, as a level meter
        // would, whatever the rate.
        double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * n / size);
        k->weight[static_cast<size_t>(n)] = static_cast<float>(hann * (4.0 / size) / 32768.0);
    }
    const int64_t exactNumerator = int64_t{size} * kFftReferenceRate;
    if (exactNumerator == int64_t{kFftSize} * rate) {
        // The transform's own bins are the 44.1 kHz ones (44.1 kHz is bit for bit what the game
        // was tuned on). A shorter one ends at the file's Nyquist frequency.
        k->reached = std::min(kFftBins, size / 2);
        k->magnitudes = k->reached;
        return *k;
    }
    // Bin k means k × 44100 / 2048 Hz, which the transform of size points has at
    // k × size / (2048 × rate / 44100). Odd sizes end half a bin past their last bin; the one
    // beyond it mirrors it (spectrumOf copies it there).
    const double scale = static_cast<double>(exactNumerator) / (static_cast<double>(kFftSize) * rate);
    for (int bin = 0; bin < kFftBins; ++bin) {
        const double position = bin * scale;
        if (position >= size / 2.0) break;
        const int lower = static_cast<int>(position);
        if (k->runs.empty() || k->runs.back().shift != lower - bin) k->runs.push_back({bin, bin, lower - bin});
        k->runs.back().end = bin + 1;
        k->fraction.push_back(static_cast<float>(position - lower));
        k->magnitudes = std::max(k->magnitudes, lower + 2);
        k->reached = bin + 1;
    }
    return *k;
}

const TSpectrumKit& spectrumKit(int rate) {
    // The last kit this thread used spares it the lock on every later snapshot of the song.
    thread_local const TSpectrumKit* last = nullptr;
    if (last != nullptr && last->rate == rate) return *last;
    static auto* kits = new std::map<int, const TSpectrumKit*>;
    std::lock_guard<std::mutex> hold(fftwPlannerLock());
    const TSpectrumKit*& kit = (*kits)[rate];
    if (kit == nullptr) kit = &makeKit(rate);
    last = kit;
    return *kit;
}

// fftwf_execute_dft_r2c wants arrays aligned like the planned ones; FFTW's allocator sees to it.
// One pair per thread, grown to the longest transform it has run.
struct TFftBuffers {
    int capacity = 0;
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    std::vector<float> magnitudes;  // of the transform's bins, before they are read in between
    void reserve(int size) {
        if (size <= capacity) return;
        fftwf_free(in);
        fftwf_free(out);
        in = fftwf_alloc_real(static_cast<size_t>(size));
        out = fftwf_alloc_complex(static_cast<size_t>(size / 2 + 1));
        magnitudes.resize(static_cast<size_t>(size / 2 + 2));
        capacity = size;
    }
    ~TFftBuffers() {
        fftwf_free(in);
        fftwf_free(out);
    }
};

}  // namespace

std::mutex& fftwPlannerLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

int fftFramesAt(int rate) {
    const int64_t frames = (int64_t{kFftSize} * rate + kFftReferenceRate / 2) / kFftReferenceRate;
    return static_cast<int>(std::max<int64_t>(frames, 2));
}

int fftLengthAt(int rate) { return spectrumKit(rate).size; }

uint32_t levelWord(const int16_t* frames, int64_t count, int channels) {
    if (channels <= 0) return 0;
    int left = 0, right = 0;
    if (channels == 1) {
        for (int64_t i = 0; i < count; ++i) left = std::max(left, std::abs(static_cast<int>(frames[i])));
        right = left;
    } else if (channels == 2) {
        for (int64_t i = 0; i < count; ++i) {
            left = std::max(left, std::abs(static_cast<int>(frames[2 * i])));
            right = std::max(right, std::abs(static_cast<int>(frames[2 * i + 1])));
        }
    } else {
        for (int64_t i = 0; i < count; ++i) {
            left = std::max(left, std::abs(static_cast<int>(frames[i * channels])));
            right = std::max(right, std::abs(static_cast<int>(frames[i * channels + 1])));
        }
    }
    return static_cast<uint32_t>(left) | (static_cast<uint32_t>(right) << 16);
}

void spectrumOf(const int16_t* frames, int64_t count, int channels, int rate, float* magnitudes, bool difference) {
    const TSpectrumKit& kit = spectrumKit(rate);
    const int size = kit.size;
    thread_local TFftBuffers buffers;
    buffers.reserve(size);
    float* in = buffers.in;
    const float* weight = kit.weight.data();
    count = std::clamp<int64_t>(count, 0, channels > 0 ? size : 0);
    if (channels == 2) {
        // Stereo is nearly every song; its own loops vectorise.
        if (difference) {
            for (int64_t n = 0; n < count; ++n)
                in[n] = weight[n] * 0.5f * (static_cast<float>(frames[2 * n]) - static_cast<float>(frames[2 * n + 1]));
        } else {
            for (int64_t n = 0; n < count; ++n)
                in[n] = weight[n] * 0.5f * (static_cast<float>(frames[2 * n]) + static_cast<float>(frames[2 * n + 1]));
        }
    } else if (channels == 1) {
        for (int64_t n = 0; n < count; ++n) in[n] = weight[n] * static_cast<float>(frames[n]);
    } else {
        const float share = 1.0f / static_cast<float>(std::max(channels, 1));
        for (int64_t n = 0; n < count; ++n) {
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c) sum += static_cast<float>(frames[n * channels + c]);
            in[n] = weight[n] * share * sum;
        }
    }
    std::fill(in + count, in + size, 0.0f);
    fftwf_execute_dft_r2c(kit.plan, in, buffers.out);
    const float* out = reinterpret_cast<const float*>(buffers.out);
    if (kit.runs.empty()) {
        for (int k = 0; k < kit.reached; ++k) {
            float re = out[2 * k], im = out[2 * k + 1];
            magnitudes[k] = std::sqrt(re * re + im * im);
        }
    } else {
        float* own = buffers.magnitudes.data();
        const int computed = std::min(kit.magnitudes, size / 2 + 1);
        for (int k = 0; k < computed; ++k) {
            float re = out[2 * k], im = out[2 * k + 1];
            own[k] = std::sqrt(re * re + im * im);
        }
        if (kit.magnitudes > computed) own[computed] = own[computed - 1];
        const float* fraction = kit.fraction.data();
        for (const TSpectrumKit::TRun& run : kit.runs) {
            const float* from = own + run.shift;
            for (int k = run.first; k < run.end; ++k) magnitudes[k] = from[k] + fraction[k] * (from[k + 1] - from[k]);
        }
    }
    std::fill(magnitudes + kit.reached, magnitudes + kFftBins, 0.0f);
}
