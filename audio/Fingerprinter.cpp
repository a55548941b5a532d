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
        heard = heard || count > 0;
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
        CChromaFingerprint& print = cancels ? sidePrint : midPrint;
        // Music shorter than the first word (about 2.7 s) is heard out in silence until it gives
        // one, so a jingle too has a fingerprint to be kept by; any longer music gives exactly
        // the words it always gave.
        const std::vector<int16_t> silence(kSilenceStep, 0);
        for (int step = 0; heard && print.words().empty() && step < kMostSilenceSteps; ++step)
            print.feed(silence.data(), silence.size());
        const std::vector<uint32_t>& words = print.words();
        return words.empty() ? std::string() : fingerprintTextOf(words.data(), words.size());
    }

private:
    static constexpr int64_t kSideOverMid = 3;
    // A tenth of a second of silence at a time, up to 4 s: more than the first word needs.
    static constexpr size_t kSilenceStep = kChromaRate / 10;
    static constexpr int kMostSilenceSteps = 40;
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
    bool heard = false;  // any music at all: nothing fed gives no fingerprint
};

}  // namespace

std::unique_ptr<CFingerprinter> newFingerprinter(int rate, int channels) {
    if (!fingerprinting.load() || rate <= 0 || channels < 1 || channels > 2) return nullptr;
    return std::make_unique<CStereoFingerprinter>(rate, channels);
}

void audioSetFingerprinting(bool on) { fingerprinting.store(on); }
