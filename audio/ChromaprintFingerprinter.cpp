// The fingerprint plugin (audio/Fingerprinter.h): Chromaprint's default algorithm over mono
// 11025 Hz music, which it then takes as it is instead of resampling it itself.
#include <chromaprint.h>

#include <memory>

#include "audio/FingerprintResampler.h"
#include "audio/Fingerprinter.h"

namespace {

class CChromaprintFingerprinter final : public CFingerprinter {
public:
    CChromaprintFingerprinter(int rate, int channels) : resampler(rate, channels) {}
    ~CChromaprintFingerprinter() override {
        if (context != nullptr) chromaprint_free(context);
    }

    bool start() {
        context = chromaprint_new(CHROMAPRINT_ALGORITHM_DEFAULT);
        return context != nullptr && chromaprint_start(context, kFingerprintRate, 1) != 0;
    }

    void add(const int16_t* frames, int64_t count) override {
        const size_t hadMid = mono.size(), hadSide = side.size();
        resampler.add(frames, count, mono, side);
        midEnergy += energyOf(mono, hadMid);
        sideEnergy += energyOf(side, hadSide);
        // Chromaprint copies what it is fed; feeding it in larger pieces saves calls, not work.
        if (mono.size() < 8192) return;
        chromaprint_feed(context, mono.data(), static_cast<int>(mono.size()));
        mono.clear();
    }

    std::string finish() override {
        if (!mono.empty()) chromaprint_feed(context, mono.data(), static_cast<int>(mono.size()));
        mono.clear();
        // The mean of the channels is the fingerprint's music, as long as it carries the most:
        // channels that are largely inverted copies of each other cancel in it, and their
        // difference holds the song. Equal channels have no difference at all.
        if (sideEnergy > midEnergy && chromaprint_start(context, kFingerprintRate, 1) != 0)
            chromaprint_feed(context, side.data(), static_cast<int>(side.size()));
        side = {};
        std::string text;
        uint32_t* raw = nullptr;
        int size = 0;
        if (chromaprint_finish(context) != 0 && chromaprint_get_raw_fingerprint(context, &raw, &size) != 0 && size > 0) {
            char* encoded = nullptr;
            int length = 0;
            if (chromaprint_encode_fingerprint(raw, size, CHROMAPRINT_ALGORITHM_DEFAULT, &encoded, &length, 1) != 0)
                text.assign(encoded, static_cast<size_t>(length));
            chromaprint_dealloc(encoded);
        }
        chromaprint_dealloc(raw);
        return text;
    }

private:
    static int64_t energyOf(const std::vector<int16_t>& samples, size_t from) {
        int64_t sum = 0;
        for (size_t i = from; i < samples.size(); ++i) sum += int32_t{samples[i]} * samples[i];
        return sum;
    }

    CFingerprintResampler resampler;
    ChromaprintContext* context = nullptr;
    std::vector<int16_t> mono;  // not yet fed
    // The half difference of a stereo pair, all of it, in case it turns out to carry the music.
    std::vector<int16_t> side;
    int64_t midEnergy = 0;
    int64_t sideEnergy = 0;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) CFingerprinter* sonorailNewFingerprinter(int rate, int channels) {
    if (rate <= 0 || channels < 1 || channels > 2) return nullptr;
    auto fingerprinter = std::make_unique<CChromaprintFingerprinter>(rate, channels);
    return fingerprinter->start() ? fingerprinter.release() : nullptr;
}
