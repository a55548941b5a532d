#include "audio/Fingerprinter.h"

#include <atomic>

#include "audio/AudioDiagnostics.h"
#include "audio/Plugin.h"

namespace {

std::atomic<bool> fingerprinting{true};

}  // namespace

CFingerprinter* newFingerprinter(int rate, int channels) {
    if (!fingerprinting.load()) return nullptr;
    static const auto make = reinterpret_cast<TNewFingerprinter>(
        pluginEntry(kFingerprintPluginFile, kFingerprintPluginEntry, "songs get no fingerprint"));
    return make != nullptr ? make(rate, channels) : nullptr;
}

void audioSetFingerprinting(bool on) { fingerprinting.store(on); }
