#include "audio/Fingerprinter.h"

#include <atomic>
#include <vector>

#include "audio/AudioDiagnostics.h"
#include "audio/ChromaFingerprint.h"
#include "audio/FingerprintResampler.h"
#include "external/Audio.h"
#include "external/FingerprintText.h"

namespace {

std::atomic<bool> fingerprinting{true};

int64_t energyOf(const std::vector<int16_t>& samples, size_t from) {
    int64_t sum = 0;
    for (size_t i = from; i < samples.size(); ++i) sum += int32_t{samples[i]} * samples[i];
    return sum;
}

// The music made mono at 11025 Hz, fingerprinted as it comes. Of a stereo pair that is the mean
// of the channels, as long as it carries the most: channels that are largely inverted copies of
// each other cancel in it, and their half difference, kept aside until the end, holds the song.
// Equal channels have no difference at all, so their fingerprint is their mono one.
class CStereoFingerprinter final : public CFingerprinter {
public:
    CStereoFingerprinter(int rate, int channels) : resampler(rate, channels) {
        // A minute of it at most, held in one block from the start rather than grown and copied.
        if (channels == 2) side.reserve(static_cast<size_t>(kAudioFingerprintSeconds * kChromaRate) + 1024);
    }

    void add(const int16_t* frames, int64_t count) override {
        const size_t hadSide = side.size();
        resampler.add(frames, count, mid, side);
        midEnergy += energyOf(mid, 0);
        sideEnergy += energyOf(side, hadSide);
        print.feed(mid.data(), mid.size());
        mid.clear();
    }

    std::string finish() override {
        if (sideEnergy > midEnergy) {
            print.restart();
            print.feed(side.data(), side.size());
        }
        side = {};
        const std::vector<uint32_t>& words = print.words();
        return words.empty() ? std::string() : fingerprintTextOf(words.data(), words.size());
    }

private:
    CFingerprintResampler resampler;
    CChromaFingerprint print;
    std::vector<int16_t> mid;   // made by the last add, fed at once
    std::vector<int16_t> side;  // all of it
    int64_t midEnergy = 0;
    int64_t sideEnergy = 0;
};

}  // namespace

std::unique_ptr<CFingerprinter> newFingerprinter(int rate, int channels) {
    if (!fingerprinting.load() || rate <= 0 || channels < 1 || channels > 2) return nullptr;
    return std::make_unique<CStereoFingerprinter>(rate, channels);
}

void audioSetFingerprinting(bool on) { fingerprinting.store(on); }
