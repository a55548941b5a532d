// The twelve audio operations (and our volume) over a table of channels. One lock serialises the operations;
// the device callback never takes it, so closing the device under it cannot deadlock.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>

#include "audio/AudioDiagnostics.h"
#include "audio/Channel.h"
#include "audio/OutputDevice.h"
#include "audio/Spectrum.h"
#include "external/Audio.h"

namespace {

constexpr uint32_t kLevelFailed = 0xFFFFFFFFu;
constexpr uint64_t kBytesFailed = std::numeric_limits<uint64_t>::max();
constexpr int32_t kFftFailed = -1;
constexpr uint32_t kModuleRate = 44100;

struct TLibrary {
    std::mutex lock;
    std::unique_ptr<COutputDevice> device;
    std::map<AudioHandle, std::unique_ptr<CChannel>> channels;
    AudioHandle lastHandle = 0;
};

TLibrary& library() {
    static TLibrary instance;
    return instance;
}

CChannel* find(TLibrary& lib, AudioHandle handle) {
    auto it = lib.channels.find(handle);
    return it == lib.channels.end() ? nullptr : it->second.get();
}

// The same, for the operations that read or change what is playing: the library notices a
// device that went away at each of them (the game asks for the position every tick), and
// while none plays it moves the playing channels on by the clock here.
CChannel* findPlaying(TLibrary& lib, AudioHandle handle) {
    if (lib.device) lib.device->keepTime();
    return find(lib, handle);
}

// Handles only ever count up (skipping 0), so a stale handle never names a newer channel.
AudioHandle addChannel(TLibrary& lib, std::unique_ptr<CChannel> channel) {
    do {
        ++lib.lastHandle;
    } while (lib.lastHandle == 0 || lib.channels.count(lib.lastHandle) != 0);
    lib.channels.emplace(lib.lastHandle, std::move(channel));
    return lib.lastHandle;
}

// Why this thread's last open gave 0 (audioLastError); empty after one that opened. Per
// thread, so an open elsewhere never replaces the reason a caller is about to ask for.
thread_local std::string lastFailure;

AudioHandle refuse(std::string reason) {
    lastFailure = std::move(reason);
    return 0;
}

// Why a source could not be made: the file's own error, or what is wrong with the request.
std::string whyNoSource(uint32_t fromMemory, const char* path, uint64_t length) {
    if (fromMemory != 0)
        return path == nullptr || length == 0 ? "no memory block was given" : "the memory block is too big";
    if (path == nullptr || *path == '\0') return "no file was named";
    struct stat info {};
    if (::stat(path, &info) != 0) return std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    return "the part asked for lies outside the file";
}

std::unique_ptr<CByteSource> openSource(uint32_t fromMemory, const char* path, uint64_t offset, uint64_t length,
                                        std::string& why) {
    auto source = fromMemory != 0 ? openMemorySource(path, offset, length) : openFileSource(path, offset, length);
    if (!source) why = whyNoSource(fromMemory, path, length);
    return source;
}

AudioHandle openChannel(TLibrary& lib, std::unique_ptr<CDecoder> decoder, uint32_t flags, std::string why) {
    if (!decoder) return refuse(why.empty() ? "it could not be decoded" : std::move(why));
    lastFailure.clear();
    if (flags & kAudioDecodeOnly) return addChannel(lib, std::make_unique<CDecodeChannel>(std::move(decoder)));
    // A channel to be played needs somewhere to play.
    if (!lib.device) return refuse("no sound output device is open");
    auto channel = std::make_unique<CPlayChannel>(std::move(decoder), *lib.device);
    if (!channel->ready())
        return refuse("the sound output cannot be fed its rate of " + std::to_string(channel->rate()) + " Hz");
    return addChannel(lib, std::move(channel));
}

}  // namespace

uint32_t audioInitDevice(int32_t device, uint32_t frequency, uint32_t /*flags*/, void* /*window*/,
                         const void* /*reserved*/) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    if (lib.device) return 0;
    lib.device = COutputDevice::open(device, frequency);
    return lib.device ? 1 : 0;
}

AudioHandle audioOpenFileStream(uint32_t fromMemory, const char* path, uint64_t offset, uint64_t length,
                                uint32_t flags) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    if (!(flags & kAudioDecodeOnly) && !lib.device) return refuse("no sound output device is open");
    std::string why;
    auto source = openSource(fromMemory, path, offset, length, why);
    auto decoder = source ? openStreamDecoder(std::move(source), &why) : nullptr;
    return openChannel(lib, std::move(decoder), flags, std::move(why));
}

AudioHandle audioLoadModule(uint32_t fromMemory, const char* path, uint64_t offset, uint32_t length, uint32_t flags,
                            uint32_t rate) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    if (!(flags & kAudioDecodeOnly) && !lib.device) return refuse("no sound output device is open");
    const int renderRate = static_cast<int>(rate == 0 ? kModuleRate : std::min<uint32_t>(rate, 1u << 30));
    std::string why;
    auto source = openSource(fromMemory, path, offset, length, why);
    auto decoder = source ? openModuleDecoder(std::move(source), renderRate, flags & kAudioModuleRamp, &why) : nullptr;
    return openChannel(lib, std::move(decoder), flags, std::move(why));
}

uint64_t audioSecondsToBytes(AudioHandle handle, double seconds) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    CChannel* channel = find(lib, handle);
    if (channel == nullptr || !(seconds >= 0.0)) return kBytesFailed;
    const double frames = std::floor(seconds * channel->rate());
    // Beyond any real song, and out of range for the conversion below.
    if (frames >= 0x1p52) return kBytesFailed;
    return static_cast<uint64_t>(frames) * channel->frameBytes();
}

uint32_t audioIsActive(AudioHandle handle) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    CChannel* channel = findPlaying(lib, handle);
    return channel != nullptr && channel->isActive() ? 1 : 0;
}

uint32_t audioLevel(AudioHandle handle) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    CChannel* channel = findPlaying(lib, handle);
    uint32_t word = 0;
    return channel != nullptr && channel->level(word) ? word : kLevelFailed;
}

uint64_t audioPositionBytes(AudioHandle handle, uint32_t mode) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    CChannel* channel = findPlaying(lib, handle);
    if (channel == nullptr || mode != kAudioPositionBytes) return kBytesFailed;
    return channel->positionFrames() * channel->frameBytes();
}

int32_t audioFetchFft(AudioHandle handle, void* buffer, uint32_t request) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    CChannel* channel = findPlaying(lib, handle);
    if (channel == nullptr || buffer == nullptr || request != kAudioFft2048) return kFftFailed;
    return channel->spectrum(static_cast<float*>(buffer)) ? static_cast<int32_t>(kFftBins * sizeof(float)) : kFftFailed;
}

int32_t audioFetchFftAt(AudioHandle handle, uint64_t positionBytes, void* buffer, uint32_t request) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    auto* channel = dynamic_cast<CDecodeChannel*>(find(lib, handle));
    if (channel == nullptr || buffer == nullptr || request != kAudioFft2048) return kFftFailed;
    const uint64_t frame = positionBytes / channel->frameBytes();
    return channel->spectrumEndingAt(frame, static_cast<float*>(buffer)) ? static_cast<int32_t>(kFftBins * sizeof(float))
                                                                           : kFftFailed;
}

uint32_t audioFreeStream(AudioHandle handle) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    // Erasing destroys the channel, which first takes itself out of the device's mix.
    return lib.channels.erase(handle) != 0 ? 1 : 0;
}

uint32_t audioPlay(AudioHandle handle, uint32_t restart) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    CChannel* channel = findPlaying(lib, handle);
    return channel != nullptr && channel->play(restart != 0) ? 1 : 0;
}

uint32_t audioPause(AudioHandle handle) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    CChannel* channel = findPlaying(lib, handle);
    return channel != nullptr && channel->pause() ? 1 : 0;
}

uint32_t audioShutdown() {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    const bool hadAnything = lib.device || !lib.channels.empty();
    // Playing channels detach from the device as they go, so they go first.
    lib.channels.clear();
    lib.device.reset();
    return hadAnything ? 1 : 0;
}

uint32_t audioSetVolume(uint32_t percent) {
    // No library lock: the volume is one atomic value that the device callback reads.
    if (percent > 100) return 0;
    setOutputVolume(percent);
    return 1;
}

uint64_t audioHeardFrames(AudioHandle handle) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    auto* channel = dynamic_cast<CPlayChannel*>(findPlaying(lib, handle));
    return channel != nullptr ? channel->heardFrames() : 0;
}

float audioLoudness(AudioHandle handle) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    // Playing channels measure nothing: only a decode channel sees every frame of the song.
    auto* channel = dynamic_cast<CDecodeChannel*>(find(lib, handle));
    return channel != nullptr ? static_cast<float>(channel->loudness()) : std::numeric_limits<float>::quiet_NaN();
}

uint64_t audioLengthBytes(AudioHandle handle) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    CChannel* channel = find(lib, handle);
    return channel != nullptr ? channel->lengthFrames() * channel->frameBytes() : 0;
}

uint32_t audioFingerprint(AudioHandle handle, char* text, uint32_t size) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    // Only a decode channel sees the music from its first frame on.
    auto* channel = dynamic_cast<CDecodeChannel*>(find(lib, handle));
    if (channel == nullptr) return 0;
    const std::string& fingerprint = channel->fingerprint();
    const auto length = static_cast<uint32_t>(fingerprint.size());
    if (text != nullptr && size > length) std::memcpy(text, fingerprint.c_str(), length + 1u);
    return length;
}

uint32_t audioLastError(char* text, uint32_t size) {
    // No library lock: the reason is the calling thread's own.
    const auto length = static_cast<uint32_t>(lastFailure.size());
    if (text != nullptr && size > length) std::memcpy(text, lastFailure.c_str(), length + 1u);
    return length;
}

uint32_t audioLoseDevice(uint32_t comesBack) {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    return lib.device && lib.device->loseForTest(comesBack != 0) ? 1 : 0;
}

uint32_t audioDeviceOpen() {
    TLibrary& lib = library();
    std::lock_guard<std::mutex> hold(lib.lock);
    return lib.device && lib.device->isOpen() ? 1 : 0;
}
