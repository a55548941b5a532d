#include "game/MusicAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "game/LoudnessGain.h"

namespace {

using Clock = std::chrono::steady_clock;

// Room for the snapshots ahead of time, so a long song's vectors never double past what it
// needs (a doubling copies all of it and may leave twice the room). The count is at most one
// snapshot a chunk; with no known length the vectors grow, but never beyond the cap's count.
template <class T>
void makeRoom(std::vector<T>& values, size_t expected, size_t most) {
    if (values.size() < values.capacity()) return;
    const size_t wanted = std::max(expected, values.capacity() * 2);
    values.reserve(std::max(values.size() + 1, std::min(wanted, most)));
}

}  // namespace

namespace {

std::string lastAudioError() {
    std::string text(audioLastError(nullptr, 0), '\0');
    if (!text.empty() && audioLastError(text.data(), static_cast<uint32_t>(text.size() + 1)) != text.size())
        text.clear();
    return text;
}

}  // namespace

AudioHandle openMusic(const std::string& path, uint32_t streamFlags, uint32_t moduleFlags, std::string* why) {
    AudioHandle handle = audioOpenFileStream(0, path.c_str(), 0, 0, streamFlags);
    if (handle != 0) return handle;
    // Asked only after a failure, so an ordinary ride makes the same audio calls as ever.
    const std::string asStream = why != nullptr ? lastAudioError() : std::string();
    handle = audioLoadModule(0, path.c_str(), 0, 0, moduleFlags, 0);
    // A file that is neither is rarely anything like a module; the stream opener, which tries
    // every other kind, says best what it is or lacks.
    if (handle == 0 && why != nullptr) *why = asStream.empty() ? lastAudioError() : asStream;
    return handle;
}

// Every level reading and FFT fetch moves the decode channel on, so the loop ends when the
// channel runs dry. A snapshot is taken once the position is a whole chunk past the previous
// one, and keeps the level read in the same pass; the ride also keeps where it was taken, to
// follow the playback by.
TAnalysisOutcome analyseMusic(std::vector<TTrekData>& trekData, AudioHandle decodeChannel, uint64_t chunkBytes,
                              std::vector<uint64_t>* positions, double capSeconds,
                              const TAnalysisProgress& progress, const TRideClock& clock) {
    TAnalysisOutcome outcome;
    const uint64_t capBytes = audioSecondsToBytes(decodeChannel, capSeconds);  // 0: no cap to hold to
    const uint64_t length = audioLengthBytes(decodeChannel);
    uint64_t expectedBytes = length;
    if (capBytes != 0 && (expectedBytes == 0 || capBytes < expectedBytes)) expectedBytes = capBytes;
    const uint64_t spacing = std::max<uint64_t>(chunkBytes, 1);
    const size_t most = capBytes != 0 ? static_cast<size_t>(capBytes / spacing + 1) : SIZE_MAX;
    const size_t expected = length != 0 ? static_cast<size_t>(expectedBytes / spacing + 1) : 0;
    // The share done is measured against what will be read: the whole song, or the cap.
    const double whole = length != 0 ? static_cast<double>(expectedBytes) : 0.0;

    const auto interval = std::chrono::milliseconds(kAnalysisProgressMs);
    const TRideClock now = clock ? clock : TRideClock(&Clock::now);
    Clock::time_point nextReport = progress ? now() + interval : Clock::time_point{};

    float spectrum[kFftBins] = {};  // a failed fetch leaves the previous spectrum in place
    uint64_t last = 0;
    uint64_t read = 0;  // the last position seen: the song's end to within a snapshot
    while (audioIsActive(decodeChannel) != 0) {
        const uint32_t level = audioLevel(decodeChannel);
        const uint64_t position = audioPositionBytes(decodeChannel, kAudioPositionBytes);
        read = position;
        if (capBytes != 0 && position >= capBytes) {
            outcome.endBytes = position;
            break;
        }
        if (progress && now() >= nextReport) {
            const float fraction = whole > 0.0 ? static_cast<float>(std::min(1.0, position / whole)) : -1.0f;
            if (!progress(fraction)) {
                outcome.cancelled = true;
                return outcome;
            }
            nextReport = now() + interval;  // the time progress itself took is not made up
        }
        if (position - last < chunkBytes) continue;
        audioFetchFft(decodeChannel, spectrum, kAudioFft2048);
        const std::unique_ptr<float[]> bands = CGame::averageBands(spectrum);
        TTrekData snapshot;
        std::copy_n(bands.get(), kBandCount, snapshot.bandValues);
        snapshot.level = level;
        makeRoom(trekData, expected, most);
        trekData.push_back(snapshot);
        if (positions != nullptr) {
            makeRoom(*positions, expected, most);
            positions->push_back(position);
        }
        last = position;
    }
    // A channel that ran dry stands at the end of its music; the ride ends there.
    // (Music that gave nothing to read has no end to ride to.)
    if (outcome.endBytes != 0) outcome.readBytes = outcome.endBytes;
    else if (read != 0) outcome.readBytes = audioPositionBytes(decodeChannel, kAudioPositionBytes);
    if (outcome.readBytes == UINT64_MAX) outcome.readBytes = 0;
    // The cap is a whole number of seconds, so this is exact.
    if (capBytes != 0 && capBytes != UINT64_MAX && capSeconds >= 1.0 && std::floor(capSeconds) == capSeconds)
        outcome.bytesPerSecond = capBytes / static_cast<uint64_t>(capSeconds);
    outcome.gain = applyLoudnessGain(trekData, decodeChannel);
    outcome.identity = musicIdentity(decodeChannel, read, capSeconds, capBytes);
    return outcome;
}

// The bytes a second are worked out from the cap the analysis asked for already (exact: a whole
// number of frames a second), so the identity asks the library for nothing the ride's call log
// would show, nor anything beyond the fingerprint.
TMusicIdentity musicIdentity(AudioHandle decodeChannel, uint64_t readBytes, double capSeconds, uint64_t capBytes) {
    TMusicIdentity identity;
    std::string text(audioFingerprint(decodeChannel, nullptr, 0), '\0');
    if (!text.empty() && audioFingerprint(decodeChannel, text.data(), static_cast<uint32_t>(text.size() + 1)) == text.size())
        identity.fingerprint = std::move(text);
    if (capBytes != 0 && capBytes != UINT64_MAX && capSeconds > 0.0)
        identity.seconds = static_cast<double>(readBytes) * capSeconds / static_cast<double>(capBytes);
    return identity;
}

float applyLoudnessGain(std::vector<TTrekData>& trekData, AudioHandle decodeChannel) {
    const float gain = loudnessGain(audioLoudness(decodeChannel));
    for (TTrekData& snapshot : trekData)
        for (float& value : snapshot.bandValues) value *= gain;
    return gain;
}
