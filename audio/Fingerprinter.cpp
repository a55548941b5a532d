#include "audio/Fingerprinter.h"

#include <atomic>
#include <vector>

#include "audio/AudioDiagnostics.h"
#include "audio/ChromaFingerprint.h"
#include "audio/FingerprintResampler.h"
#include "external/FingerprintText.h"

namespace {

std::atomic<bool> fingerprinting{true};

// The music made mono at 11025 Hz, fingerprinted as it comes. Of a stereo pair that is the mean
// of the channels, unless the mean cancels the music, by the spectrum's rule (StereoMix.h):
// channels that are inverted copies of each other leave next to nothing in the mean, and their
// half difference holds the song. Both are fingerprinted side by side (a second fingerprint costs
// a transform every 124 ms of music and 30 KB), and the difference's is given only when it
// carried three times the mean's energy or more over the span fingerprinted; ordinary stereo,
// however wide, and equal channels give the mean's.
class CStereoFingerprinter final : public CFingerprinter {
public:
    CStereoFingerprinter(int rate, int channels) : resampler(rate, channels) {}

    void add(const int16_t* frames, int64_t count) override {
        resampler.add(frames, count, mid, side);
        midEnergy += energyOf(mid);
        sideEnergy += energyOf(side);
        midPrint.feed(mid.data(), mid.size());
        sidePrint.feed(side.data(), side.size());
        mid.clear();
        side.clear();
    }

    std::string finish() override {
        const bool cancels = sideEnergy > 0 && sideEnergy >= kSideOverMid * midEnergy;
        const std::vector<uint32_t>& words = cancels ? sidePrint.words() : midPrint.words();
        return words.empty() ? std::string() : fingerprintTextOf(words.data(), words.size());
    }

private:
    static constexpr int64_t kSideOverMid = 3;
    static int64_t energyOf(const std::vector<int16_t>& samples) {
        int64_t sum = 0;
        for (int16_t sample : samples) sum += int32_t{sample} * sample;
        return sum;
    }

    CFingerprintResampler resampler;
    CChromaFingerprint midPrint, sidePrint;
    std::vector<int16_t> mid, side;  // made by the last add, fed at once
    int64_t midEnergy = 0;
    int64_t sideEnergy = 0;
};

}  // namespace

std::unique_ptr<CFingerprinter> newFingerprinter(int rate, int channels) {
    if (!fingerprinting.load() || rate <= 0 || channels < 1 || channels > 2) return nullptr;
    return std::make_unique<CStereoFingerprinter>(rate, channels);
}

void audioSetFingerprinting(bool on) { fingerprinting.store(on); }
