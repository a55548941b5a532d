#include "audio/Fingerprinter.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "audio/AudioDiagnostics.h"
#include "audio/Plugin.h"

namespace {

std::atomic<bool> fingerprinting{true};

// Loaded once; a caller that comes while another thread loads it waits for that load.
TNewFingerprinter pluginMaker() {
    static const auto make = reinterpret_cast<TNewFingerprinter>(
        pluginEntry(kFingerprintPluginFile, kFingerprintPluginEntry, "songs get no fingerprint"));
    return make;
}

// The thread audioPrepareFingerprint starts, waited for when the program ends, so the loader
// is never cut off halfway by the exit.
struct TPreload {
    std::thread thread;
    ~TPreload() {
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

CFingerprinter* newFingerprinter(int rate, int channels) {
    if (!fingerprinting.load()) return nullptr;
    const TNewFingerprinter make = pluginMaker();
    return make != nullptr ? make(rate, channels) : nullptr;
}

void audioPrepareFingerprint() {
    static TPreload preload;
    static std::once_flag started;
    std::call_once(started, [] { preload.thread = std::thread([] { pluginMaker(); }); });
}

void audioSetFingerprinting(bool on) { fingerprinting.store(on); }

bool audioLoadFingerprintPlugin() { return pluginMaker() != nullptr; }
