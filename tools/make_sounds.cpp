// Synthesises the two ride sounds as 16-bit mono WAV files at 44100 Hz:
//   make_sounds BANG.wav DING.wav
// The bang is a wall hit: a falling low thump under a burst of filtered noise. The ding is a
// star pick-up: a bright bell of two inharmonic partials with a fast attack.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979;

bool writeWav(const char* path, const std::vector<float>& samples) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    auto put32 = [&](uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, file);
    };
    auto put16 = [&](uint16_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, file);
    };
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, file);
    put32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    std::fwrite("data", 1, 4, file);
    put32(dataBytes);
    for (float s : samples) put16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
    return std::fclose(file) == 0;
}

std::vector<float> bang() {
    std::vector<float> out(static_cast<size_t>(kRate * 0.45));
    uint32_t seed = 12345;
    double phase = 0, low = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        seed = seed * 1664525u + 1013904223u;
        double noise = (seed >> 8) / double(1 << 24) * 2 - 1;
        low += (noise - low) * 0.08;  // a one-pole low-pass makes the noise a crunch, not a hiss
        double frequency = 110 * std::exp(-t * 9) + 38;
        phase += 2 * kPi * frequency / kRate;
        double thump = std::sin(phase) * std::exp(-t * 10);
        double crunch = low * 3.2 * std::exp(-t * 16);
        double attack = std::min(1.0, t / 0.003);
        out[i] = static_cast<float>(attack * (0.75 * thump + 0.55 * crunch) * 0.9);
    }
    return out;
}

std::vector<float> ding() {
    std::vector<float> out(static_cast<size_t>(kRate * 0.5));
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double attack = std::min(1.0, t / 0.004);
        double bell = 0.55 * std::sin(2 * kPi * 1568 * t) * std::exp(-t * 7) +
                      0.30 * std::sin(2 * kPi * 2349 * t) * std::exp(-t * 11) +
                      0.15 * std::sin(2 * kPi * 4186 * t) * std::exp(-t * 20);
        out[i] = static_cast<float>(attack * bell * 0.8);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BANG.wav DING.wav\n", argv[0]);
        return 2;
    }
    if (!writeWav(argv[1], bang()) || !writeWav(argv[2], ding())) {
        std::fprintf(stderr, "make_sounds: can't write the sounds\n");
        return 1;
    }
    return 0;
}
