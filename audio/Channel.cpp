#include "audio/Channel.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "audio/AudioDiagnostics.h"
#include "audio/OutputDevice.h"
#include "audio/Spectrum.h"
#include "external/Audio.h"

namespace {
std::atomic<bool> stereoDifference{true};
}  // namespace

bool stereoDifferenceAllowed() { return stereoDifference.load(std::memory_order_relaxed); }

void audioSetStereoDifference(bool on) { stereoDifference.store(on); }

CChannel::CChannel(std::unique_ptr<CDecoder> decoder) : decoder(std::move(decoder)) {}

int64_t CChannel::levelFrames() const { return std::max<int64_t>(1, rate() / 50); }

// 2930 frames at 44.1 kHz, 66.4 ms: longer than one 33 ms tick at any rate, as the game's
// stepping needs. Worked out in whole numbers, so a long song's boundaries stay exact.
uint64_t CChannel::strideBoundary(uint64_t j) const {
    using wide = unsigned __int128;
    const wide twice = wide{2} * j * 2930u * static_cast<unsigned>(rate());
    return static_cast<uint64_t>((twice + 44100u) / 88200u);
}

uint64_t CChannel::lastStrideBoundary(uint64_t frame) const {
    using wide = unsigned __int128;
    uint64_t j = static_cast<uint64_t>(wide{frame} * 44100u / (wide{2930u} * static_cast<unsigned>(rate())));
    // Rounding may put boundary j a frame past the floor.
    while (j > 0 && strideBoundary(j) > frame) --j;
    return strideBoundary(j);
}

// ---- decode-only ---------------------------------------------------------------------------

int64_t CDecodeChannel::ensure(int64_t frames) {
    if (available >= frames || ended) return std::min(available, frames);
    const int width = channels();
    // Room for a whole request plus a generous read, so most calls find their data waiting.
    const int64_t capacity = std::max<int64_t>(frames, 8192);
    if (static_cast<int64_t>(pending.size()) < capacity * width) pending.resize(static_cast<size_t>(capacity * width));
    if (head > 0 && available > 0)
        std::memmove(pending.data(), front(), static_cast<size_t>(available * width) * sizeof(int16_t));
    head = 0;
    while (available < frames && !ended) {
        int64_t got = decoder->read(pending.data() + available * width, capacity - available);
        if (got <= 0) ended = true;
        else available += got;
    }
    return std::min(available, frames);
}

bool CDecodeChannel::level(uint32_t& word) {
    int64_t frames = ensure(levelFrames());
    if (frames == 0) return false;
    word = levelWord(front(), frames, channels());
    consume(frames);
    return true;
}

// The same 46.4 ms at every rate (2048 frames at 44.1 kHz), to the frame that keeps the
// snapshots on their stride boundaries: where the stride is no whole number of frames the
// fetches take one frame more now and then, so snapshot k of a 48 kHz file lies where snapshot
// k of the same music at 44.1 kHz does, however long the song.
int64_t CDecodeChannel::fftAdvanceFrames() const {
    const uint64_t stride = strideBoundary(fetches + 1) - strideBoundary(fetches);
    return std::max<int64_t>(1, static_cast<int64_t>(stride) - levelFrames());
}

bool CDecodeChannel::spectrum(float* magnitudes) {
    // The transform may reach a few frames past what the fetch consumes (its length is one FFTW
    // is fast at); the next reading meets them again. At the end it is padded with silence.
    const int64_t covered = ensure(std::max<int64_t>(fftAdvanceFrames(), fftLengthAt(rate())));
    if (covered == 0) return false;
    spectrumOf(front(), covered, channels(), rate(), magnitudes, channels() == 2 && stereoMix.difference());
    consume(std::min(covered, fftAdvanceFrames()));
    ++fetches;
    return true;
}

bool CDecodeChannel::spectrumEndingAt(uint64_t endFrame, float* magnitudes) {
    const auto length = static_cast<uint64_t>(fftLengthAt(rate()));
    const uint64_t start = endFrame > length ? endFrame - length : 0;
    if (start > consumed) {
        // Skipped in pieces, so a long way ahead never holds more than one read in memory.
        while (consumed < start) {
            const int64_t piece = ensure(static_cast<int64_t>(std::min<uint64_t>(start - consumed, 8192)));
            if (piece == 0) return false;
            consume(piece);
        }
    }
    const uint64_t wanted = endFrame > consumed ? endFrame - consumed : 0;
    const int64_t covered = ensure(static_cast<int64_t>(std::min(wanted, length)));
    if (covered == 0 && wanted > 0) return false;  // the music ended before
    // Nothing played yet reads silence, as on a playing channel.
    spectrumOf(front(), covered, channels(), rate(), magnitudes, channels() == 2 && stereoMix.difference());
    return true;
}

void CDecodeChannel::consume(int64_t frames) {
    meter.add(front(), frames);
    if (channels() == 2) stereoMix.add(front(), frames);
    if (!fingerprintEnded) {
        if (!fingerprintStarted) {
            fingerprintStarted = true;
            fingerprinter = newFingerprinter(rate(), channels());
            if (!fingerprinter) fingerprintEnded = true;
        }
        const auto limit = static_cast<uint64_t>(kAudioFingerprintSeconds * rate());
        if (fingerprinter && consumed < limit) {
            fingerprinter->add(front(), std::min<int64_t>(frames, static_cast<int64_t>(limit - consumed)));
            if (consumed + static_cast<uint64_t>(frames) >= limit) endFingerprint();
        }
    }
    head += frames;
    available -= frames;
    consumed += static_cast<uint64_t>(frames);
}

void CDecodeChannel::endFingerprint() {
    if (fingerprinter) fingerprintText = fingerprinter->finish();
    fingerprinter.reset();
    fingerprintEnded = true;
}

const std::string& CDecodeChannel::fingerprint() {
    if (!fingerprintEnded) endFingerprint();
    return fingerprintText;
}

// ---- playing -------------------------------------------------------------------------------

CPlayChannel::CPlayChannel(std::unique_ptr<CDecoder> decoder, COutputDevice& device)
    : CChannel(std::move(decoder)), device(device) {
    if (rate() != device.rate()) {
        converter = SDL_NewAudioStream(AUDIO_S16SYS, 2, rate(), AUDIO_S16SYS, 2, device.rate());
    }
    // The ring must reach back past everything decoded but not yet heard (the converter's
    // backlog, the buffer being filled and the one playing) plus the frames one spectrum covers
    // at this rate (8960 at 192 kHz), with room to spare.
    const uint64_t perBuffer =
        static_cast<uint64_t>(device.bufferFrames()) * static_cast<uint64_t>(rate()) / static_cast<uint64_t>(device.rate()) + 1;
    const uint64_t spectrumFrames = static_cast<uint64_t>(fftLengthAt(rate()));
    historyFrames = 1;
    while (historyFrames < std::max<uint64_t>(32768, 8 * perBuffer + 4 * spectrumFrames)) historyFrames *= 2;
    history.assign(historyFrames * static_cast<uint64_t>(channels()), 0);
    device.attach(this);
}

CPlayChannel::~CPlayChannel() {
    device.detach(this);
    if (converter != nullptr) SDL_FreeAudioStream(converter);
}

bool CPlayChannel::ready() const { return converter != nullptr || rate() == device.rate(); }

uint64_t CPlayChannel::heardDeviceFrames(double now) {
    if (state == EState::paused) return pausedHeard;
    const double latency = static_cast<double>(device.bufferFrames()) / device.rate();
    // The newest buffer that has started sounding tells where the listener is; older ones can go.
    for (size_t i = deliveries.size(); i-- > 0;) {
        const TDelivery& d = deliveries[i];
        if (now < d.time + latency) continue;
        double into = (now - d.time - latency) * device.rate();
        uint64_t heard = d.firstFrame + std::min<uint64_t>(d.frames, static_cast<uint64_t>(std::max(0.0, into)));
        heardFloor = std::max(heardFloor, heard);
        deliveries.erase(deliveries.begin(), deliveries.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    return heardFloor;
}

uint64_t CPlayChannel::heardChannelFrames(double now) {
    uint64_t heard = heardDeviceFrames(now);
    if (converter == nullptr) return heard;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(heard) * static_cast<unsigned>(rate()) /
                                 static_cast<unsigned>(device.rate()));
}

bool CPlayChannel::finished(double now) {
    return state == EState::playing && deliveredAll && heardDeviceFrames(now) >= deliveredFrames;
}

bool CPlayChannel::isActive() {
    CDeviceLock hold(device);
    if (finished(monotonicSeconds())) state = EState::stopped;
    return state != EState::stopped;
}

uint64_t CPlayChannel::heardFrames() {
    CDeviceLock hold(device);
    return heardChannelFrames(monotonicSeconds());
}

uint64_t CPlayChannel::positionFrames() {
    CDeviceLock hold(device);
    return lastStrideBoundary(heardChannelFrames(monotonicSeconds()));
}

void CPlayChannel::copyHistory(uint64_t endFrame, int64_t frames, std::vector<int16_t>& out) {
    const int width = channels();
    endFrame = std::min(endFrame, decodedFrames);
    uint64_t oldest = decodedFrames > historyFrames ? decodedFrames - historyFrames : 0;
    uint64_t begin = endFrame > static_cast<uint64_t>(frames) ? endFrame - static_cast<uint64_t>(frames) : 0;
    begin = std::max(begin, oldest);
    out.clear();
    for (uint64_t f = begin; f < endFrame; ++f) {
        const int16_t* frame = history.data() + (f & (historyFrames - 1)) * static_cast<uint64_t>(width);
        out.insert(out.end(), frame, frame + width);
    }
}

bool CPlayChannel::level(uint32_t& word) {
    CDeviceLock hold(device);
    copyHistory(heardChannelFrames(monotonicSeconds()), levelFrames(), window);
    word = levelWord(window.data(), static_cast<int64_t>(window.size()) / channels(), channels());
    return true;
}

bool CPlayChannel::spectrum(float* magnitudes) {
    std::vector<int16_t> heard;
    bool difference = false;
    {
        CDeviceLock hold(device);
        copyHistory(heardChannelFrames(monotonicSeconds()), fftLengthAt(rate()), heard);
        difference = channels() == 2 && stereoMix.difference();
    }
    spectrumOf(heard.data(), static_cast<int64_t>(heard.size()) / channels(), channels(), rate(), magnitudes, difference);
    return true;
}

void CPlayChannel::resetToStart() {
    if (converter != nullptr) SDL_AudioStreamClear(converter);
    decoderEnded = false;
    deliveredAll = false;
    decodedFrames = deliveredFrames = heardFloor = pausedHeard = 0;
    stereoMix = CStereoMix(rate());
    deliveries.clear();
}

bool CPlayChannel::play(bool restart) {
    CDeviceLock hold(device);
    const double now = monotonicSeconds();
    if (finished(now)) state = EState::stopped;
    bool fromStart = restart || (state == EState::stopped && decodedFrames > 0);
    if (fromStart) {
        if (!decoder->rewind()) return false;
        resetToStart();
    }
    if (state == EState::paused && !fromStart) {
        // The buffers already queued at the pause played out; the position resumes after them.
        heardFloor = std::max(heardFloor, pausedHeard);
    }
    state = EState::playing;
    return true;
}

bool CPlayChannel::pause() {
    CDeviceLock hold(device);
    const double now = monotonicSeconds();
    if (state != EState::playing || finished(now)) return false;
    pausedHeard = heardDeviceFrames(now);
    state = EState::paused;
    return true;
}

int64_t CPlayChannel::decodeInto(int64_t frames) {
    const int width = channels();
    if (static_cast<int64_t>(scratch.size()) < frames * width) scratch.resize(static_cast<size_t>(frames * width));
    int64_t got = 0;
    while (got < frames && !decoderEnded) {
        int64_t more = decoder->read(scratch.data() + got * width, frames - got);
        if (more <= 0) decoderEnded = true;
        else got += more;
    }
    for (int64_t f = 0; f < got; ++f) {
        int16_t* slot = history.data() + ((decodedFrames + static_cast<uint64_t>(f)) & (historyFrames - 1)) * width;
        std::memcpy(slot, scratch.data() + f * width, sizeof(int16_t) * static_cast<size_t>(width));
    }
    decodedFrames += static_cast<uint64_t>(got);
    if (width == 2) stereoMix.add(scratch.data(), got);
    // The device is stereo: mono goes to both sides, extra channels are dropped.
    stereo.resize(static_cast<size_t>(got) * 2);
    for (int64_t f = 0; f < got; ++f) {
        const int16_t* frame = scratch.data() + f * width;
        stereo[2 * f] = frame[0];
        stereo[2 * f + 1] = width > 1 ? frame[1] : frame[0];
    }
    return got;
}

void CPlayChannel::render(int32_t* mix, int frames, double now) {
    if (state != EState::playing || deliveredAll) return;
    int64_t got = 0;
    if (converter == nullptr) {
        got = decodeInto(frames);
        for (int64_t i = 0; i < got * 2; ++i) mix[i] += stereo[static_cast<size_t>(i)];
    } else {
        const int wantBytes = frames * 4;
        const int64_t perPass = static_cast<int64_t>(frames) * rate() / device.rate() + 16;
        while (SDL_AudioStreamAvailable(converter) < wantBytes && !decoderEnded) {
            int64_t decoded = decodeInto(perPass);
            if (decoded > 0) SDL_AudioStreamPut(converter, stereo.data(), static_cast<int>(decoded * 4));
            if (decoderEnded) SDL_AudioStreamFlush(converter);
        }
        std::vector<int16_t>& out = scratch;
        out.resize(static_cast<size_t>(frames) * 2);
        int bytes = SDL_AudioStreamGet(converter, out.data(), wantBytes);
        got = bytes > 0 ? bytes / 4 : 0;
        for (int64_t i = 0; i < got * 2; ++i) mix[i] += out[static_cast<size_t>(i)];
    }
    if (got > 0) {
        deliveries.push_back({now, deliveredFrames, static_cast<uint64_t>(got)});
        deliveredFrames += static_cast<uint64_t>(got);
        // Nobody may ask for the position for a while; keep the list short anyway.
        if (deliveries.size() > 64) heardDeviceFrames(now);
    }
    if (got < frames && decoderEnded) deliveredAll = true;
}
