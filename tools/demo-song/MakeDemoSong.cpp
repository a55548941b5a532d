// Makes the demo song that ships in music/ beside the program, so that a new player can ride at
// once: about 70 seconds of synthesised electronic music in A minor, 128 beats a minute, with a
// quiet intro, a verse, a loud chorus, a break, a second chorus and an outro. The changes of
// loudness and colour give the ride its walls, stars and speed changes. Everything is made here
// from oscillators and seeded noise, so the file is the same on every build and is ours to ship.
//
//   make-demo-song <output.mp3>             the whole song
//   make-demo-song <output.mp3> <seconds>   that much of it from the first chorus on (up to its
//                                           end), faded out: short songs for tests
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kBeat = 60.0 / 128.0;
constexpr int kBars = 36;
constexpr double kPi = 3.14159265358979323846;

// Semitones above A2 (110 Hz) of the chord roots: Am, F, C, G, one bar each.
constexpr int kChordRoot[4] = {0, -4, 3, -2};
// Each chord's tones above its root: minor for Am, major for the rest.
constexpr int kChordTones[4][3] = {{0, 3, 7}, {0, 4, 7}, {0, 4, 7}, {0, 4, 7}};

double noteHz(double semitonesAboveA2) { return 110.0 * std::pow(2.0, semitonesAboveA2 / 12.0); }

class Noise {
public:
    double next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
    }

private:
    uint64_t state = 0x5eed5eedull;
};

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(size_t frames) : left(frames), right(frames) {}
    void add(size_t frame, double value, double pan) {  // pan -1 (left) .. 1 (right)
        if (frame >= left.size()) return;
        left[frame] += static_cast<float>(value * std::sqrt(0.5 * (1.0 - pan)));
        right[frame] += static_cast<float>(value * std::sqrt(0.5 * (1.0 + pan)));
    }
};

// How loud each part plays in a bar: the song's shape.
struct Section {
    double kick, snare, hats, bass, pad, lead;
};

Section sectionOf(int bar) {
    if (bar < 4) return {0.0, 0.0, 0.35, 0.0, 0.8, 0.0};        // intro
    if (bar < 12) return {1.0, 0.0, 0.6, 0.8, 0.6, 0.0};        // verse
    if (bar < 20) return {1.0, 1.0, 0.8, 1.0, 0.6, 0.8};        // chorus
    if (bar < 24) return {0.0, 0.0, 0.2, 0.3, 0.9, 0.45};       // break
    if (bar < 32) return {1.0, 1.0, 1.0, 1.0, 0.7, 1.0};        // second chorus
    return {0.7, 0.0, 0.4, 0.6, 0.8, 0.3};                      // outro
}

size_t frameAt(double seconds) { return static_cast<size_t>(seconds * kRate); }

void kick(Stereo& mix, double at, double gain) {
    size_t start = frameAt(at);
    double phase = 0.0;
    for (size_t i = 0; i < frameAt(0.35); ++i) {
        double t = static_cast<double>(i) / kRate;
        double hz = 45.0 + 85.0 * std::exp(-t * 30.0);
        phase += 2.0 * kPi * hz / kRate;
        mix.add(start + i, gain * 0.9 * std::sin(phase) * std::exp(-t * 9.0), 0.0);
    }
}

void snare(Stereo& mix, Noise& noise, double at, double gain) {
    size_t start = frameAt(at);
    double low = 0.0;
    for (size_t i = 0; i < frameAt(0.25); ++i) {
        double t = static_cast<double>(i) / kRate;
        double n = noise.next();
        low += 0.35 * (n - low);  // a gentle low-pass keeps the hiss from being harsh
        double body = std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t * 25.0);
        mix.add(start + i, gain * (0.45 * low * std::exp(-t * 14.0) + 0.3 * body), 0.1);
    }
}

void hat(Stereo& mix, Noise& noise, double at, double gain, double length) {
    size_t start = frameAt(at);
    double previous = 0.0;
    for (size_t i = 0; i < frameAt(length); ++i) {
        double t = static_cast<double>(i) / kRate;
        double n = noise.next();
        double high = n - previous;  // a first difference: only the hiss remains
        previous = n;
        mix.add(start + i, gain * 0.16 * high * std::exp(-t * 4.0 / length), 0.35);
    }
}

// A sawtooth smoothed at its jump, so high notes don't alias into noise.
double saw(double phase, double step) {
    double value = 2.0 * phase - 1.0;
    if (phase < step) {
        double x = phase / step;
        value -= x + x - x * x - 1.0;
    } else if (phase > 1.0 - step) {
        double x = (phase - 1.0) / step;
        value -= x * x + x + x + 1.0;
    }
    return value;
}

void bassNote(Stereo& mix, double at, double length, double hz, double gain) {
    size_t start = frameAt(at);
    double phase = 0.0, low = 0.0;
    for (size_t i = 0; i < frameAt(length); ++i) {
        double t = static_cast<double>(i) / kRate;
        double step = hz / kRate;
        phase += step;
        if (phase >= 1.0) phase -= 1.0;
        double cutoff = 0.04 + 0.25 * std::exp(-t * 12.0);  // a pluck: bright at first
        low += cutoff * (saw(phase, step) - low);
        double envelope = std::min(1.0, t * 400.0) * std::exp(-t * 2.5) * (t > length - 0.02 ? (length - t) / 0.02 : 1.0);
        mix.add(start + i, gain * 0.5 * low * envelope, -0.05);
    }
}

void padChord(Stereo& mix, double at, double length, int chord, double gain) {
    size_t start = frameAt(at);
    for (int tone = 0; tone < 3; ++tone) {
        double hz = noteHz(12 + kChordRoot[chord] + kChordTones[chord][tone]);
        for (int voice = 0; voice < 2; ++voice) {
            double detuned = hz * (voice == 0 ? 0.997 : 1.003);
            double pan = voice == 0 ? -0.6 : 0.6;
            double phase = 0.3 * tone + 0.5 * voice, low = 0.0;
            for (size_t i = 0; i < frameAt(length); ++i) {
                double t = static_cast<double>(i) / kRate;
                double step = detuned / kRate;
                phase += step;
                if (phase >= 1.0) phase -= 1.0;
                low += 0.03 * (saw(phase, step) - low);
                double envelope = std::min(1.0, t / 0.4) * std::min(1.0, (length - t) / 0.3);
                mix.add(start + i, gain * 0.07 * low * envelope, pan);
            }
        }
    }
}

void leadNote(Stereo& mix, double at, double length, double hz, double gain, double pan) {
    size_t start = frameAt(at);
    double phase = 0.0;
    for (size_t i = 0; i < frameAt(length); ++i) {
        double t = static_cast<double>(i) / kRate;
        phase += hz / kRate;
        if (phase >= 1.0) phase -= 1.0;
        double pulse = phase < 0.3 ? 1.0 : -1.0;
        double envelope = std::min(1.0, t * 300.0) * std::exp(-t * 7.0);
        mix.add(start + i, gain * 0.11 * pulse * envelope, pan);
    }
}

void compose(Stereo& mix) {
    Noise noise;
    for (int bar = 0; bar < kBars; ++bar) {
        const Section part = sectionOf(bar);
        const int chord = bar % 4;
        const double barStart = bar * 4 * kBeat;
        const double fade = bar >= 32 ? 1.0 - (bar - 32) / 4.0 : 1.0;

        if (part.pad > 0) padChord(mix, barStart, 4 * kBeat, chord, part.pad * fade);
        for (int beat = 0; beat < 4; ++beat) {
            const double at = barStart + beat * kBeat;
            if (part.kick > 0) kick(mix, at, part.kick * fade);
            if (part.snare > 0 && beat % 2 == 1) snare(mix, noise, at, part.snare * fade);
            if (part.hats > 0) {
                hat(mix, noise, at + kBeat / 2, part.hats * fade, 0.12);  // open on the off-beat
                if (part.kick > 0) hat(mix, noise, at, 0.6 * part.hats * fade, 0.04);
            }
        }
        if (part.bass > 0) {
            // Eighths on the root, jumping an octave on the last two.
            for (int eighth = 0; eighth < 8; ++eighth) {
                double hz = noteHz(kChordRoot[chord] - 12 + (eighth >= 6 ? 12 : 0));
                bassNote(mix, barStart + eighth * kBeat / 2, kBeat / 2 * 0.9, hz, part.bass * fade);
            }
        }
        if (part.lead > 0) {
            // Sixteenths up and down the chord, an octave higher in the second chorus.
            const int pattern[16] = {0, 1, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 4, 3};
            const int lift = bar >= 24 && bar < 32 ? 12 : 0;
            for (int step = 0; step < 16; ++step) {
                int index = pattern[step];
                int semitones = 24 + lift + kChordRoot[chord] + kChordTones[chord][index % 3] + 12 * (index / 3);
                double at = barStart + step * kBeat / 4;
                leadNote(mix, at, kBeat / 4 * 1.5, noteHz(semitones), part.lead * fade, step % 2 == 0 ? -0.3 : 0.3);
                // An echo three sixteenths later, quieter, on the other side.
                leadNote(mix, at + 3 * kBeat / 4, kBeat / 4 * 1.5, noteHz(semitones), 0.35 * part.lead * fade,
                         step % 2 == 0 ? 0.5 : -0.5);
            }
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    const double excerpt = argc == 3 ? std::atof(argv[2]) : 0.0;
    if (argc < 2 || argc > 3 || (argc == 3 && !(excerpt > 0.0))) {
        std::fprintf(stderr, "usage: %s <output.mp3> [seconds]\n", argv[0]);
        return 2;
    }
    const size_t songFrames = frameAt(kBars * 4 * kBeat + 1.0);
    Stereo mix(songFrames);
    compose(mix);
    size_t frames = songFrames;
    if (excerpt > 0.0) {
        const size_t first = frameAt(12 * 4 * kBeat);
        frames = std::min(frameAt(excerpt), songFrames - first);
        mix.left.erase(mix.left.begin(), mix.left.begin() + static_cast<std::ptrdiff_t>(first));
        mix.right.erase(mix.right.begin(), mix.right.begin() + static_cast<std::ptrdiff_t>(first));
        const size_t fade = std::min(frames, frameAt(0.5));
        for (size_t i = 0; i < fade; ++i) {
            const float gain = static_cast<float>(i) / static_cast<float>(fade);
            mix.left[frames - 1 - i] *= gain;
            mix.right[frames - 1 - i] *= gain;
        }
    }

    // A soft limiter, then a peak just under full scale.
    float peak = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
        mix.left[i] = std::tanh(mix.left[i]);
        mix.right[i] = std::tanh(mix.right[i]);
        peak = std::max({peak, std::fabs(mix.left[i]), std::fabs(mix.right[i])});
    }
    const float gain = peak > 0.0f ? 0.89f / peak : 1.0f;
    std::vector<float> interleaved(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = mix.left[i] * gain;
        interleaved[2 * i + 1] = mix.right[i] * gain;
    }

    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "make-demo-song: can't write %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    int constant = SF_BITRATE_MODE_CONSTANT;
    sf_command(file, SFC_SET_BITRATE_MODE, &constant, sizeof constant);
    double quality = 0.4;  // about 192 kbit/s
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &quality, sizeof quality);
    sf_set_string(file, SF_STR_TITLE, "First Ride");
    sf_set_string(file, SF_STR_ARTIST, "Sonorail");
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    const int closed = sf_close(file);
    if (written != static_cast<sf_count_t>(frames) || closed != 0) {
        std::fprintf(stderr, "make-demo-song: writing %s failed\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
