/*
 * Fakes of the audio library's functions, each writing one line to the shared script's call log
 * and answering from the script's replaceable functions or fields. Opening, loading, playback and
 * shutdown calls are always logged, while the position, level, activity and FFT queries are logged
 * only while `recordQueries` is set. Loudness, length, fingerprint and last-error reads are
 * answered without any log line. Free, play and pause answer from the handle alone, never from the
 * script.
 */
#include "tests/fakes/ScriptedAudio.h"

#include <cstring>
#include <limits>
#include <string>

namespace {
// The line is already in `calls` when `onCall` runs, so a hook that reads `calls` finds it as the
// last entry.
void note(const std::string& line) {
    audioScript().calls.push_back(line);
    if (audioScript().onCall) audioScript().onCall(line);
}
// When `recordQueries` is off, the call still gets its scripted answer; only the log line is
// skipped.
void query(const std::string& line) {
    if (audioScript().recordQueries) note(line);
}
std::string str(uint64_t v) { return std::to_string(v); }
}  // namespace

// `compare` clamps to the call's own length, so a call shorter than the prefix never matches, and
// an empty prefix matches every call; "audioPlay" matches "audioPlay 3 1".
std::vector<std::string> AudioScript::starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
    return found;
}

// One script, created on first use, is shared by every fake, and its state lasts until `reset()`
// is called.
AudioScript& audioScript() {
    static AudioScript script;
    return script;
}

uint32_t audioInitDevice(int32_t device, uint32_t frequency, uint32_t flags, void* window, const void* reserved) {
    note("audioInitDevice " + std::to_string(device) + " " + str(frequency) + " " + str(flags) + " " +
         (window != nullptr ? "window" : "null") + " " + (reserved != nullptr ? "reserved" : "null"));
    return audioScript().initDeviceResult;
}

AudioHandle audioOpenFileStream(uint32_t fromMemory, const char* path, uint64_t offset, uint64_t length,
                                uint32_t flags) {
    note("audioOpenFileStream " + str(fromMemory) + " " + path + " " + str(offset) + " " + str(length) + " " +
         str(flags));
    return audioScript().openFileStream(path, flags);
}

AudioHandle audioLoadModule(uint32_t fromMemory, const char* path, uint64_t offset, uint32_t length, uint32_t flags,
                            uint32_t rate) {
    note("audioLoadModule " + str(fromMemory) + " " + path + " " + str(offset) + " " + str(length) + " " +
         str(flags) + " " + str(rate));
    return audioScript().loadModule(path, flags);
}

uint64_t audioSecondsToBytes(AudioHandle handle, double seconds) {
    // `std::to_string` on a double prints six decimals, so 1.5 seconds logs as "1.500000".
    note("audioSecondsToBytes " + str(handle) + " " + std::to_string(seconds));
    return audioScript().secondsToBytes(handle, seconds);
}

uint32_t audioIsActive(AudioHandle handle) {
    query("audioIsActive " + str(handle));
    return audioScript().isActive(handle);
}

uint32_t audioLevel(AudioHandle handle) {
    query("audioLevel " + str(handle));
    return audioScript().level(handle);
}

uint64_t audioPositionBytes(AudioHandle handle, uint32_t mode) {
    query("audioPositionBytes " + str(handle) + " " + str(mode));
    return audioScript().position(handle);
}

int32_t audioFetchFft(AudioHandle handle, void* buffer, uint32_t request) {
    query("audioFetchFft " + str(handle) + " " + str(request));
    return audioScript().fetchFft(handle, static_cast<float*>(buffer));
}

int32_t audioFetchFftAt(AudioHandle handle, uint64_t positionBytes, void* buffer, uint32_t request) {
    query("audioFetchFftAt " + str(handle) + " " + str(positionBytes) + " " + str(request));
    return audioScript().fetchFftAt(handle, positionBytes, static_cast<float*>(buffer));
}

uint32_t audioFreeStream(AudioHandle handle) {
    note("audioFreeStream " + str(handle));
    // A nonzero handle gives 1 and handle 0 gives 0.
    return handle != 0;
}

uint32_t audioPlay(AudioHandle handle, uint32_t restart) {
    note("audioPlay " + str(handle) + " " + str(restart));
    return handle != 0;
}

uint32_t audioPause(AudioHandle handle) {
    note("audioPause " + str(handle));
    return handle != 0;
}

uint32_t audioShutdown() {
    note("audioShutdown");
    return 1;
}

uint32_t audioSetVolume(uint32_t percent) {
    note("audioSetVolume " + str(percent));
    // A percent above 100 is logged but answered with 0.
    return percent <= 100 ? 1 : 0;
}

float audioLoudness(AudioHandle handle) { return audioScript().loudness(handle); }

uint64_t audioLengthBytes(AudioHandle handle) { return audioScript().lengthBytes(handle); }

uint32_t audioFingerprint(AudioHandle handle, char* text, uint32_t size) {
    const std::string fingerprint = audioScript().fingerprint(handle);
    const auto length = static_cast<uint32_t>(fingerprint.size());
    // Text is copied only when `size` leaves room for the NUL, so "abc" needs a size of 4.
    // Otherwise nothing is written, and the returned length tells the caller how much room to ask
    // for.
    if (text != nullptr && size > length) std::memcpy(text, fingerprint.c_str(), length + 1u);
    return length;
}

uint32_t audioLastError(char* text, uint32_t size) {
    const std::string& reason = audioScript().lastError;
    const auto length = static_cast<uint32_t>(reason.size());
    if (text != nullptr && size > length) std::memcpy(text, reason.c_str(), length + 1u);
    return length;
}
