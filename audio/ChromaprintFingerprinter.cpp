// The fingerprint plugin (audio/Fingerprinter.h): Chromaprint's default algorithm over mono
// 11025 Hz music, which it then takes as it is instead of resampling it itself.
#include <chromaprint.h>

#include <memory>

#include "audio/FingerprintResampler.h"
#include "audio/Fingerprinter.h"
#include "external/FingerprintText.h"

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
        resampler.add(frames, count, mono);
        // Chromaprint copies what it is fed; feeding it in larger pieces saves calls, not work.
        if (mono.size() < 8192) return;
        chromaprint_feed(context, mono.data(), static_cast<int>(mono.size()));
        mono.clear();
    }

    std::string finish() override {
        if (!mono.empty()) chromaprint_feed(context, mono.data(), static_cast<int>(mono.size()));
        mono.clear();
        std::string text;
        uint32_t* raw = nullptr;
        int size = 0;
        // Our own text of the raw words, which the launcher reads without Chromaprint.
        if (chromaprint_finish(context) != 0 && chromaprint_get_raw_fingerprint(context, &raw, &size) != 0 && size > 0)
            text = fingerprintTextOf(raw, static_cast<size_t>(size));
        chromaprint_dealloc(raw);
        return text;
    }

private:
    CFingerprintResampler resampler;
    ChromaprintContext* context = nullptr;
    std::vector<int16_t> mono;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) CFingerprinter* sonorailNewFingerprinter(int rate, int channels) {
    if (rate <= 0 || channels < 1 || channels > 2) return nullptr;
    auto fingerprinter = std::make_unique<CChromaprintFingerprinter>(rate, channels);
    return fingerprinter->start() ? fingerprinter.release() : nullptr;
}
