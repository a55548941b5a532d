// Makes the demo song that ships in music/ beside the program, so that a new player can ride at
// once: "First Ride", 76 seconds of electronic dance music in A minor at 128 beats a minute.
// A quiet intro, a groove, a build with a snare roll and a noise riser, a drop, a break, a
// second build and a bigger drop, and an outro: drums, a side-chained bass, chords, a lead with
// echoes and a reverb, mixed and limited to about -11 LUFS like a record a player owns. The
// sections are what the ride shows: the drops light the upper bands that wall blocks come from
// and drive the tunnel fast, the intro and break let it breathe. Everything is made here from
// oscillators and seeded noise, so the file is the same on every build and is ours to ship.
//
//   make-demo-song <output.mp3>             the whole song
//   make-demo-song <output.mp3> <seconds>   that much of it from the first drop on (up to the
//                                           song's end), faded out: short songs for tests
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/demo-song/Loudness.h"

namespace {

constexpr int kRate = 44100;
constexpr double kBeat = 60.0 / 128.0;
constexpr double kSixteenth = kBeat / 4.0;
constexpr double kBar = 4.0 * kBeat;
constexpr int kBars = 40;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTargetLufs = -11.0;
constexpr double kCeiling = 0.89;  // -1 dBFS: room for the encoder's overshoot

// The song's shape, by bar.
enum class EPart { intro, groove, build, drop, breakdown, outro };
struct TSection {
    int firstBar;
    EPart part;
};
constexpr TSection kSections[] = {{0, EPart::intro}, {4, EPart::groove},     {12, EPart::build},
                                  {16, EPart::drop}, {24, EPart::breakdown}, {28, EPart::build},
                                  {30, EPart::drop}, {38, EPart::outro}};
constexpr int kFirstDropBar = 16;
constexpr int kSecondDropBar = 30;

EPart partOf(int bar) {
    EPart part = EPart::intro;
    for (const TSection& s : kSections)
        if (bar >= s.firstBar) part = s.part;
    return part;
}

// Bars since the section began, and how many it has.
int barInSection(int bar) {
    int first = 0;
    for (const TSection& s : kSections)
        if (bar >= s.firstBar) first = s.firstBar;
    return bar - first;
}
int sectionLength(int bar) {
    const int first = bar - barInSection(bar);
    for (const TSection& s : kSections)
        if (s.firstBar > first) return s.firstBar - first;
    return kBars - first;
}

// i - VI - III - VII: Am, F, C, G, one bar each. Roots in semitones above A.
constexpr int kChordRoot[4] = {0, -4, 3, -2};
constexpr std::array<int, 3> kChordTones[4] = {{0, 3, 7}, {0, 4, 7}, {0, 4, 7}, {0, 4, 7}};

double hz(double semitonesAboveA4) { return 440.0 * std::pow(2.0, semitonesAboveA4 / 12.0); }
size_t frameAt(double seconds) { return static_cast<size_t>(std::max(0.0, seconds) * kRate); }

class Noise {
public:
    explicit Noise(uint64_t seed) : state(seed) {}
    double next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
    }

private:
    uint64_t state;
};

// A state-variable filter in its trapezoidal form: stays stable and in tune however fast the
// cutoff sweeps, which the builds and plucks do all the time.
class Svf {
public:
    struct Out {
        double low, band, high;
    };
    Out run(double x, double cutoff, double resonance) {
        const double g = std::tan(kPi * std::clamp(cutoff, 20.0, 0.45 * kRate) / kRate);
        const double k = 1.0 / resonance;
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1, a3 = g * a2;
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        return {v2, v1, x - k * v1 - v2};
    }

private:
    double ic1 = 0.0, ic2 = 0.0;
};

// A sawtooth smoothed at its jump, so high notes don't alias into noise.
double saw(double phase, double step) {
    double value = 2.0 * phase - 1.0;
    if (phase < step) {
        const double x = phase / step;
        value -= x + x - x * x - 1.0;
    } else if (phase > 1.0 - step) {
        const double x = (phase - 1.0) / step;
        value -= x * x + x + x + 1.0;
    }
    return value;
}

struct Bus {
    std::vector<float> left, right;
    explicit Bus(size_t frames) : left(frames), right(frames) {}
    size_t size() const { return left.size(); }
    void add(size_t frame, double value, double pan) {  // pan -1 (left) .. 1 (right)
        if (frame >= left.size()) return;
        left[frame] += static_cast<float>(value * std::sqrt(0.5 * (1.0 - pan)));
        right[frame] += static_cast<float>(value * std::sqrt(0.5 * (1.0 + pan)));
    }
    void mix(const Bus& other, double gain) {
        for (size_t i = 0; i < size(); ++i) {
            left[i] += static_cast<float>(gain * other.left[i]);
            right[i] += static_cast<float>(gain * other.right[i]);
        }
    }
};

// ---- drums ----

void kick(Bus& bus, double at, double gain) {
    const size_t start = frameAt(at);
    double phase = 0.0;
    for (size_t i = 0; i < frameAt(0.4); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += (48.0 + 110.0 * std::exp(-t * 28.0)) / kRate;
        const double body = std::sin(2.0 * kPi * phase) * std::exp(-t * 7.0);
        const double click = std::exp(-t * 900.0);
        bus.add(start + i, gain * (0.95 * std::tanh(1.6 * body) + 0.25 * click), 0.0);
    }
}

void clap(Bus& bus, Noise& noise, double at, double gain) {
    const size_t start = frameAt(at);
    Svf band;
    for (size_t i = 0; i < frameAt(0.3); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Three quick slaps and a tail, as hands are never quite together.
        double envelope = std::exp(-std::max(0.0, t - 0.022) * 16.0);
        for (double slap : {0.0, 0.009, 0.018})
            if (t >= slap) envelope = std::max(envelope, std::exp(-(t - slap) * 180.0));
        const double n = band.run(noise.next(), 1600.0, 1.2).band;
        const double body = std::sin(2.0 * kPi * 200.0 * t) * std::exp(-t * 30.0);
        bus.add(start + i, gain * (0.9 * n * envelope + 0.25 * body), 0.05);
    }
}

void snare(Bus& bus, Noise& noise, double at, double gain) {
    const size_t start = frameAt(at);
    Svf high;
    for (size_t i = 0; i < frameAt(0.18); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double n = high.run(noise.next(), 2500.0, 0.7).high;
        const double body = std::sin(2.0 * kPi * 190.0 * t) * std::exp(-t * 35.0);
        bus.add(start + i, gain * (0.5 * n * std::exp(-t * 22.0) + 0.35 * body), -0.1);
    }
}

void hat(Bus& bus, Noise& noise, double at, double gain, double length, double pan) {
    const size_t start = frameAt(at);
    Svf high;
    for (size_t i = 0; i < frameAt(length); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double n = high.run(noise.next(), 7500.0, 0.9).high;
        bus.add(start + i, gain * 0.5 * n * std::exp(-t * 5.0 / length), pan);
    }
}

// ---- tonal parts ----

// Detuned sawtooth voices through a filter whose cutoff follows `cutoffAt(t)`.
template <class Cutoff, class Envelope>
void sawVoices(Bus& bus, double at, double length, double frequency, int voices, double spreadCents, double gain,
               double width, Cutoff cutoffAt, Envelope envelopeAt, double resonance = 0.8) {
    const size_t start = frameAt(at);
    for (int v = 0; v < voices; ++v) {
        const double detune = voices == 1 ? 0.0 : spreadCents * (2.0 * v / (voices - 1) - 1.0);
        const double f = frequency * std::pow(2.0, detune / 1200.0);
        const double pan = voices == 1 ? 0.0 : width * (2.0 * v / (voices - 1) - 1.0);
        double phase = std::fmod(0.37 * v + 0.11 * frequency, 1.0);
        Svf filter;
        for (size_t i = 0; i < frameAt(length); ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double step = f / kRate;
            phase += step;
            if (phase >= 1.0) phase -= 1.0;
            const double y = filter.run(saw(phase, step), cutoffAt(t), resonance).low;
            bus.add(start + i, gain / std::sqrt(voices) * y * envelopeAt(t), pan);
        }
    }
}

// Attack and release in seconds around a held note of `length`.
auto holdEnvelope(double length, double attack, double release) {
    return [=](double t) { return std::min({1.0, t / attack, std::max(0.0, (length - t) / release)}); };
}

void bassNote(Bus& bus, double at, double length, double semitones, double gain, double brightness) {
    const double f = hz(semitones);
    const size_t start = frameAt(at);
    double phase = 0.0, sub = 0.0;
    Svf filter;
    for (size_t i = 0; i < frameAt(length); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double step = f / kRate;
        phase += step;
        if (phase >= 1.0) phase -= 1.0;
        sub += step / 2.0;
        if (sub >= 1.0) sub -= 1.0;
        const double cutoff = 180.0 + brightness * 1400.0 * std::exp(-t * 14.0);  // a pluck: bright at first
        const double y = filter.run(saw(phase, step), cutoff, 1.1).low;
        const double envelope = std::min({1.0, t * 300.0, std::max(0.0, (length - t) / 0.015)});
        bus.add(start + i, gain * (0.6 * y + 0.35 * std::sin(2.0 * kPi * sub * 2.0)) * envelope, 0.0);
    }
}

// The lead: two detuned saws and a square an octave down, opening on each note, with vibrato
// on long ones.
void leadNote(Bus& bus, double at, double length, double semitones, double gain, double brightness) {
    const double f = hz(semitones);
    const size_t start = frameAt(at);
    double phases[3] = {0.0, 0.25, 0.5};
    Svf filter;
    for (size_t i = 0; i < frameAt(length + 0.08); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double vibrato = 1.0 + 0.004 * std::sin(2.0 * kPi * 5.5 * t) * std::min(1.0, std::max(0.0, t - 0.25) * 3.0);
        const double ratios[3] = {1.006, 0.994, 0.5};
        double sum = 0.0;
        for (int v = 0; v < 3; ++v) {
            const double step = f * ratios[v] * vibrato / kRate;
            phases[v] += step;
            if (phases[v] >= 1.0) phases[v] -= 1.0;
            sum += v < 2 ? saw(phases[v], step) : (phases[v] < 0.5 ? 0.6 : -0.6);
        }
        const double cutoff = f * (2.0 + brightness * (3.0 + 6.0 * std::exp(-t * 6.0)));
        const double y = filter.run(sum, cutoff, 1.0).low;
        const double envelope = std::min({1.0, t * 200.0, std::max(0.0, (length + 0.08 - t) / 0.08)}) *
                                (0.75 + 0.25 * std::exp(-t * 4.0));
        bus.add(start + i, gain * 0.4 * y * envelope, 0.0);
    }
}

// A bell-like pluck for the arpeggio: a sine and its octave, with a little fifth above.
void pluck(Bus& bus, double at, double semitones, double gain, double pan) {
    const double f = hz(semitones);
    const size_t start = frameAt(at);
    for (size_t i = 0; i < frameAt(0.35); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double w = 2.0 * kPi * f * t;
        const double y = std::sin(w) + 0.5 * std::sin(2.0 * w) * std::exp(-t * 12.0) + 0.25 * std::sin(3.0 * w) * std::exp(-t * 20.0);
        bus.add(start + i, gain * y * std::min(1.0, t * 500.0) * std::exp(-t * 9.0), pan);
    }
}

// ---- effects ----

// A ping-pong echo of dotted eighths, each repeat darker than the one before.
void echo(const Bus& dry, Bus& out, double delaySeconds, double feedback, double gain) {
    const size_t delay = frameAt(delaySeconds);
    std::vector<double> l(dry.size() + 1), r(dry.size() + 1);
    double dampL = 0.0, dampR = 0.0;
    for (size_t i = 0; i < dry.size(); ++i) {
        const double fromL = i >= delay ? l[i - delay] : 0.0;
        const double fromR = i >= delay ? r[i - delay] : 0.0;
        dampL += 0.35 * (fromR - dampL);  // the left line is fed by the right and back
        dampR += 0.35 * (fromL - dampR);
        l[i] = 0.5 * (dry.left[i] + dry.right[i]) + feedback * dampL;
        r[i] = feedback * dampR;
        out.left[i] += static_cast<float>(gain * fromL);
        out.right[i] += static_cast<float>(gain * fromR);
    }
}

// A small room: parallel damped combs into series all-passes, a different set of lengths on
// each side for width.
void reverb(const Bus& send, Bus& out, double gain) {
    const size_t combs[2][4] = {{1557, 1617, 1491, 1422}, {1580, 1640, 1514, 1445}};
    const size_t allPasses[2][2] = {{556, 441}, {579, 464}};
    for (int side = 0; side < 2; ++side) {
        const std::vector<float>& in = side == 0 ? send.left : send.right;
        std::vector<float>& target = side == 0 ? out.left : out.right;
        std::vector<double> wet(in.size(), 0.0);
        for (size_t length : combs[side]) {
            std::vector<double> line(length, 0.0);
            double damp = 0.0;
            size_t cursor = 0;
            for (size_t i = 0; i < in.size(); ++i) {
                const double delayed = line[cursor];
                damp += 0.45 * (delayed - damp);
                line[cursor] = in[i] + 0.84 * damp;
                cursor = (cursor + 1) % length;
                wet[i] += delayed;
            }
        }
        for (size_t length : allPasses[side]) {
            std::vector<double> line(length, 0.0);
            size_t cursor = 0;
            for (double& x : wet) {
                const double delayed = line[cursor];
                line[cursor] = x + 0.5 * delayed;
                x = delayed - 0.5 * line[cursor];
                cursor = (cursor + 1) % length;
            }
        }
        for (size_t i = 0; i < in.size(); ++i) target[i] += static_cast<float>(gain * 0.25 * wet[i]);
    }
}

// ---- the song ----

struct TSong {
    Bus drums, bass, chords, lead, pad, sends;
    std::vector<float> pump;  // the side-chain: bass and chords duck under every kick of a drop
    explicit TSong(size_t frames) : drums(frames), bass(frames), chords(frames), lead(frames), pad(frames), sends(frames), pump(frames, 1.0f) {}
};

// Sixteenth steps of the lead's four-bar phrase, one list per bar: start, length, semitones above A4.
struct TNote {
    int step, length, semitones;
};
const std::vector<TNote> kPhrase[4] = {
    {{0, 3, 7}, {3, 3, 3}, {6, 2, 0}, {8, 2, 2}, {10, 2, 3}, {12, 4, 7}},       // Am: E C A B C E
    {{0, 3, 8}, {3, 3, 7}, {6, 2, 3}, {8, 4, 0}, {12, 2, 3}, {14, 2, 7}},       // F:  F E C A C E
    {{0, 3, 10}, {3, 3, 7}, {6, 2, 3}, {8, 2, 5}, {10, 2, 7}, {12, 4, 10}},     // C:  G E C D E G
    {{0, 4, 5}, {4, 2, 2}, {6, 2, -2}, {8, 4, 2}, {12, 4, 5}},                  // G:  D B G B D
};
const std::vector<TNote> kPhraseEnding = {{0, 2, 5}, {2, 2, 7}, {4, 4, 10}, {8, 8, 12}};  // D E G A, up to the tonic

void drums(TSong& song, Noise& noise, int bar, EPart part, int inSection, int sectionBars) {
    const double start = bar * kBar;
    const double fade = part == EPart::outro ? 1.0 - 0.45 * inSection : 1.0;
    const bool lastBarOfBuild = part == EPart::build && inSection == sectionBars - 1;
    for (int beat = 0; beat < 4; ++beat) {
        const double at = start + beat * kBeat;
        const bool kicks = part == EPart::groove || part == EPart::drop || part == EPart::outro ||
                           (part == EPart::build && !(lastBarOfBuild && beat >= 2));
        if (kicks) {
            kick(song.drums, at, (part == EPart::drop ? 1.0 : 0.85) * fade);
            if (part == EPart::drop) {
                // Everything but the drums breathes with the kick: the pump of the genre.
                for (size_t i = 0; i < frameAt(kBeat); ++i) {
                    const double t = static_cast<double>(i) / kRate;
                    const double duck = 1.0 - 0.7 * std::exp(-t / 0.09);
                    const size_t f = frameAt(at) + i;
                    if (f < song.pump.size()) song.pump[f] = static_cast<float>(duck);
                }
            }
        }
        if ((part == EPart::drop || part == EPart::groove) && beat % 2 == 1)
            clap(song.drums, noise, at, part == EPart::drop ? 0.8 : 0.55);
        // Hats: the intro ticks, the groove adds off-beats, the drops run sixteenths.
        if (part == EPart::intro) {
            hat(song.drums, noise, at + kBeat / 2, 0.25, 0.05, 0.3);
        } else if (part == EPart::groove || part == EPart::outro || part == EPart::build) {
            hat(song.drums, noise, at + kBeat / 2, 0.6 * fade, 0.16, 0.25);
            hat(song.drums, noise, at, 0.3 * fade, 0.04, -0.25);
        } else if (part == EPart::drop) {
            for (int s = 0; s < 4; ++s)
                hat(song.drums, noise, at + s * kSixteenth, s == 2 ? 0.8 : 0.4 + 0.1 * (s % 2), s == 2 ? 0.2 : 0.05,
                    s == 2 ? 0.2 : -0.3);
        } else if (part == EPart::breakdown && inSection >= 2) {
            hat(song.drums, noise, at + kBeat / 2, 0.3, 0.05, 0.3);
        }
    }
    if (part == EPart::build) {
        // The roll: quarters, then eighths, then sixteenths, louder towards the drop, and a
        // beat of silence before it lands.
        const int perBeat = sectionBars - inSection <= 1 ? 4 : sectionBars - inSection == 2 ? 2 : 1;
        for (int hit = 0; hit < 4 * perBeat; ++hit) {
            const double at = start + hit * kBeat / perBeat;
            if (lastBarOfBuild && at >= start + 3 * kBeat) break;
            const double rise = (inSection + static_cast<double>(hit) / (4 * perBeat)) / sectionBars;
            snare(song.drums, noise, at, 0.25 + 0.6 * rise);
        }
    }
}

void riser(TSong& song, Noise& noise, int firstBar, int bars) {
    const size_t start = frameAt(firstBar * kBar);
    const size_t length = frameAt((bars - 0.25) * kBar);
    Svf filter;
    for (size_t i = 0; i < length; ++i) {
        const double x = static_cast<double>(i) / length;
        const double cutoff = 300.0 * std::pow(30.0, x);  // 300 Hz up to 9 kHz
        const double y = filter.run(noise.next(), cutoff, 2.0).band;
        song.sends.add(start + i, 0.15 * x * y, 0.0);
        song.pad.add(start + i, 0.35 * x * x * y, std::sin(x * 12.0) * 0.5);
    }
}

void bassline(TSong& song, int bar, EPart part, int chord) {
    const double start = bar * kBar;
    const int root = kChordRoot[chord] - 36;  // A1 and around
    if (part == EPart::drop) {
        // Rolling off-beat eighths between the kicks, the octave on the last.
        for (int eighth = 0; eighth < 8; ++eighth) {
            if (eighth % 2 == 0) continue;
            bassNote(song.bass, start + eighth * kBeat / 2, kBeat / 2 * 0.95, root + (eighth == 7 ? 12 : 0), 0.9, 0.9);
        }
        for (int beat = 0; beat < 4; ++beat)  // and a low sustain under the kick's tail
            bassNote(song.bass, start + beat * kBeat + 0.06, kBeat / 2 - 0.06, root, 0.45, 0.1);
    } else if (part == EPart::groove || part == EPart::outro) {
        for (int eighth = 0; eighth < 8; ++eighth)
            bassNote(song.bass, start + eighth * kBeat / 2, kBeat / 2 * 0.8, root + (eighth >= 6 ? 12 : 0), 0.6, 0.5);
    } else if (part == EPart::build) {
        for (int eighth = 0; eighth < 8; ++eighth)
            bassNote(song.bass, start + eighth * kBeat / 2, kBeat / 2 * 0.6, root, 0.55, 0.3 + 0.08 * eighth);
    } else if (part == EPart::breakdown) {
        bassNote(song.bass, start, kBar * 0.95, root, 0.45, 0.0);
    }
}

void harmony(TSong& song, int bar, EPart part, int chord, int inSection, int sectionBars) {
    const double start = bar * kBar;
    const int root = kChordRoot[chord] - 12;  // A3 and around
    for (int tone : kChordTones[chord]) {
        const double f = hz(root + tone);
        if (part == EPart::drop) {
            // The big chord: a wide stack of detuned saws, held through the bar.
            const double open = bar >= kSecondDropBar ? 5200.0 : 3800.0;
            sawVoices(song.chords, start, kBar, f, 5, 22.0, 0.1, 0.9, [=](double) { return open; },
                      holdEnvelope(kBar, 0.01, 0.05));
            sawVoices(song.chords, start, kBar, 2.0 * f, 3, 15.0, 0.05, 0.6, [=](double) { return open; },
                      holdEnvelope(kBar, 0.01, 0.05));
        } else if (part == EPart::groove || part == EPart::build) {
            // Off-beat stabs whose filter opens over the section.
            const double progress = (inSection + 0.5) / sectionBars;
            const double cutoff = part == EPart::build ? 1500.0 + 5000.0 * progress : 1200.0 + 2400.0 * progress;
            for (int beat = 0; beat < 4; ++beat)
                sawVoices(song.chords, start + beat * kBeat + kBeat / 2, kBeat * 0.4, f, 3, 14.0, 0.15, 0.7,
                          [=](double t) { return cutoff * (0.5 + std::exp(-t * 12.0)); }, holdEnvelope(kBeat * 0.4, 0.003, 0.06));
        } else {
            // Pads: slow, dark, wide.
            const double cutoff = part == EPart::breakdown ? 1800.0 : 900.0;
            sawVoices(song.pad, start, kBar + 0.3, f, 4, 12.0, part == EPart::outro ? 0.06 : 0.09, 1.0,
                      [=](double t) { return cutoff * (1.0 + 0.3 * std::sin(t * 2.0)); }, holdEnvelope(kBar + 0.3, 0.5, 0.5));
        }
    }
}

void melody(TSong& song, int bar, EPart part, int inSection) {
    if (part != EPart::drop && part != EPart::breakdown) return;
    const int barOfPhrase = inSection % 4;
    const bool ending = part == EPart::drop && inSection == 7;
    const std::vector<TNote>& notes = ending ? kPhraseEnding : kPhrase[barOfPhrase];
    const int lift = bar >= kSecondDropBar ? 12 : 0;
    const double gain = part == EPart::breakdown ? 0.4 : 0.8;
    const double brightness = part == EPart::breakdown ? 0.3 : 1.0;
    for (const TNote& n : notes)
        leadNote(song.lead, bar * kBar + n.step * kSixteenth, n.length * kSixteenth * 0.9, n.semitones + lift, gain,
                 brightness);
}

// Sixteenths up and down the chord two octaves up, in the second drop only: the biggest moment.
void arpeggio(TSong& song, int bar, int chord) {
    const int pattern[16] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1, 2, 3};
    for (int step = 0; step < 16; ++step) {
        const int index = pattern[step];
        const int semitones = 12 + kChordRoot[chord] + kChordTones[chord][index % 3] + 12 * (index / 3);
        pluck(song.lead, bar * kBar + step * kSixteenth, semitones, 0.11, step % 2 == 0 ? -0.4 : 0.4);
    }
}

void compose(TSong& song) {
    Noise noise(0x5eed5eedull);
    for (int bar = 0; bar < kBars; ++bar) {
        const EPart part = partOf(bar);
        const int inSection = barInSection(bar);
        const int sectionBars = sectionLength(bar);
        const int chord = bar % 4;
        drums(song, noise, bar, part, inSection, sectionBars);
        bassline(song, bar, part, chord);
        harmony(song, bar, part, chord, inSection, sectionBars);
        melody(song, bar, part, inSection);
        if (bar >= kSecondDropBar && partOf(bar) == EPart::drop) arpeggio(song, bar, chord);
        if (part == EPart::build && inSection == 0) riser(song, noise, bar, sectionBars);
    }
}

// The master: a look-ahead limiter that brings every peak under the ceiling without clicks.
// The gain falls early enough to be at its lowest when the peak arrives and recovers slowly.
void limit(Bus& mix, double inputGain) {
    const size_t n = mix.size();
    const size_t ahead = frameAt(0.003);
    std::vector<double> wanted(n);
    for (size_t i = 0; i < n; ++i) {
        const double peak = inputGain * std::max(std::fabs(mix.left[i]), std::fabs(mix.right[i]));
        wanted[i] = peak > kCeiling ? kCeiling / peak : 1.0;
    }
    // Lowest wanted gain over the next `ahead` frames, then a slow release.
    std::vector<double> gain(n);
    std::vector<size_t> window;  // indices of a rising run of minima
    size_t head = 0;
    const double release = std::exp(-1.0 / (0.08 * kRate));
    double held = 1.0;
    for (size_t i = 0; i < n + ahead; ++i) {
        if (i < n) {
            while (window.size() > head && wanted[window.back()] >= wanted[i]) window.pop_back();
            window.push_back(i);
        }
        if (i < ahead) continue;
        const size_t at = i - ahead;
        while (window[head] < at) ++head;
        const double lowest = wanted[window[head]];
        held = std::min(lowest, 1.0 - (1.0 - held) * release);
        gain[at] = held;
    }
    // A moving average over the look-ahead smooths the steps; every frame in a peak's window has
    // already taken the peak into account, so the average still keeps it under the ceiling.
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sum += gain[i];
        if (i > ahead) sum -= gain[i - ahead - 1];
        const double smooth = sum / static_cast<double>(std::min(i, ahead) + 1);
        const double g = inputGain * smooth;
        mix.left[i] = static_cast<float>(std::clamp(mix.left[i] * g, -kCeiling, kCeiling));
        mix.right[i] = static_cast<float>(std::clamp(mix.right[i] * g, -kCeiling, kCeiling));
    }
}

Bus master(const TSong& song) {
    const size_t n = song.drums.size();
    Bus music(n);
    music.mix(song.chords, 1.0);
    music.mix(song.pad, 1.0);
    Bus pumped(n);
    for (size_t i = 0; i < n; ++i) {
        pumped.left[i] = song.pump[i] * (music.left[i] + song.bass.left[i]);
        pumped.right[i] = song.pump[i] * (music.right[i] + song.bass.right[i]);
    }
    Bus mix(n);
    mix.mix(song.drums, 1.0);
    mix.mix(pumped, 1.0);
    mix.mix(song.lead, 1.0);
    Bus wet(n);
    echo(song.lead, wet, 3.0 * kSixteenth, 0.45, 0.35);
    Bus roomSend(n);
    roomSend.mix(song.lead, 1.0);
    roomSend.mix(song.pad, 1.0);
    roomSend.mix(song.sends, 1.0);
    roomSend.mix(song.chords, 0.3);
    reverb(roomSend, wet, 0.5);
    mix.mix(wet, 1.0);

    // Loud enough for a record of today, found by measuring after the limiter: the limiter
    // takes loudness away, so the gain before it is raised until the result is on target.
    double gainDb = kTargetLufs - loudness::integratedLufs(mix.left.data(), mix.right.data(), n, kRate);
    Bus out = mix;
    for (int round = 0; round < 6; ++round) {
        out = mix;
        limit(out, std::pow(10.0, gainDb / 20.0));
        const double measured = loudness::integratedLufs(out.left.data(), out.right.data(), n, kRate);
        if (std::fabs(measured - kTargetLufs) < 0.1) break;
        gainDb += kTargetLufs - measured;
    }
    return out;
}

}  // namespace

int main(int argc, char* argv[]) {
    const double excerpt = argc == 3 ? std::atof(argv[2]) : 0.0;
    if (argc < 2 || argc > 3 || (argc == 3 && !(excerpt > 0.0))) {
        std::fprintf(stderr, "usage: %s <output.mp3> [seconds]\n", argv[0]);
        return 2;
    }
    const size_t songFrames = frameAt(kBars * kBar + 1.5);
    TSong song(songFrames);
    compose(song);
    Bus mix = master(song);

    size_t first = 0, frames = songFrames;
    if (excerpt > 0.0) {
        first = frameAt(kFirstDropBar * kBar);
        frames = std::min(frameAt(excerpt), songFrames - first);
        const size_t fade = std::min(frames, frameAt(0.5));
        for (size_t i = 0; i < fade; ++i) {
            const float gain = static_cast<float>(i) / static_cast<float>(fade);
            mix.left[first + frames - 1 - i] *= gain;
            mix.right[first + frames - 1 - i] *= gain;
        }
    }
    std::vector<float> interleaved(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = mix.left[first + i];
        interleaved[2 * i + 1] = mix.right[first + i];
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
