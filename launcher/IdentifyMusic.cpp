#include "launcher/IdentifyMusic.h"

#include <vector>

#include "external/Audio.h"

namespace {

// The snapshots taken on the way are thrown away, so they may be far apart: the identity is of
// every byte decoded however often the analysis looks.
constexpr double kLookSeconds = 1.0;

}  // namespace

std::optional<TMusicIdentity> identifyMusic(const std::string& path, const TAnalysisProgress& progress,
                                            std::string* why) {
    std::string failure;
    const AudioHandle channel = openMusic(path, kAudioDecodeOnly, kAudioDecodeOnly, &failure);
    if (channel == 0) {
        if (why != nullptr) *why = failure.empty() ? "it does not open as music" : failure;
        return std::nullopt;
    }
    std::vector<TTrekData> snapshots;
    const uint64_t lookBytes = audioSecondsToBytes(channel, kLookSeconds);
    const TAnalysisOutcome outcome =
        analyseMusic(snapshots, channel, lookBytes, nullptr, kAnalysisCapSeconds, progress);
    audioFreeStream(channel);
    if (outcome.cancelled) {
        if (why != nullptr) why->clear();
        return std::nullopt;
    }
    if (outcome.identity.fingerprint.empty() || !(outcome.identity.seconds > 0.0)) {
        if (why != nullptr) *why = "its music could not be identified";
        return std::nullopt;
    }
    return outcome.identity;
}
