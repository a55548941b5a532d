// A channel: one opened stream or module, either decoded by reading (decode-only) or played
// through the output device. The handle table owns channels; the device only borrows the
// playing ones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SDL_audio.h>

#include "audio/Decoder.h"
#include "audio/Fingerprinter.h"
#include "audio/Loudness.h"
#include "audio/StereoMix.h"

class COutputDevice;

class CChannel {
public:
    explicit CChannel(std::unique_ptr<CDecoder> decoder);
    virtual ~CChannel() = default;

    int rate() const { return decoder->rate(); }
    int channels() const { return decoder->channels(); }
    uint64_t frameBytes() const { return 2u * static_cast<uint64_t>(channels()); }
    uint64_t lengthFrames() const { return static_cast<uint64_t>(std::max<int64_t>(0, decoder->lengthFrames())); }

    // How far one level reading moves a decode channel on (20 ms).
    int64_t levelFrames() const;
    // The spacing of the game's snapshots (see audio/README.md): a level reading plus a spectrum
    // fetch, 2930 frames at 44.1 kHz, as long at every rate. Stride boundary j lies at j × 2930
    // × rate / 44100 frames rounded to the nearest frame, so at rates where that is no whole
    // number of frames the strides differ by a frame here and there but never drift.
    uint64_t strideBoundary(uint64_t j) const;
    // The last stride boundary at or before frame.
    uint64_t lastStrideBoundary(uint64_t frame) const;

    virtual bool isActive() = 0;
    // False when there is nothing to measure (a decode channel at its end).
    virtual bool level(uint32_t& word) = 0;
    virtual bool spectrum(float* magnitudes) = 0;
    virtual uint64_t positionFrames() = 0;
    virtual bool play(bool restart) = 0;
    virtual bool pause() = 0;

protected:
    std::unique_ptr<CDecoder> decoder;
};

// Decoded by the caller's reads; every level reading and spectrum fetch consumes data.
class CDecodeChannel final : public CChannel {
public:
    explicit CDecodeChannel(std::unique_ptr<CDecoder> decoder)
        : CChannel(std::move(decoder)), meter(rate(), channels()), stereoMix(rate()) {}

    bool isActive() override { return ensure(1) > 0; }
    bool level(uint32_t& word) override;
    bool spectrum(float* magnitudes) override;
    uint64_t positionFrames() override { return consumed; }
    // The spectrum a playing channel gives once it has played endFrame frames: of the
    // fftLengthAt(rate) frames before it (fewer at the start). Consumes what lies before
    // them; an endFrame behind what was consumed reads from there on. False past the end.
    bool spectrumEndingAt(uint64_t endFrame, float* magnitudes);
    bool play(bool) override { return false; }
    bool pause() override { return false; }
    // LUFS of everything consumed so far (the whole song once the channel has run dry).
    double loudness() const { return meter.integrated(); }
    // The compact text of the fingerprint of what has been consumed (of its first
    // kAudioFingerprintSeconds at most); asking ends it early. Empty when there is none.
    const std::string& fingerprint();

private:
    // Takes frames off the front, measuring them on the way.
    void consume(int64_t frames);
    // Makes up to frames decoded frames available contiguously; returns how many there are.
    int64_t ensure(int64_t frames);
    const int16_t* front() const { return pending.data() + head * channels(); }

    // Frames the next spectrum fetch consumes: what takes the position after it to its stride
    // boundary (a level reading before each fetch).
    int64_t fftAdvanceFrames() const;

    std::vector<int16_t> pending;  // decoded, not yet consumed frames start at head
    uint64_t fetches = 0;          // spectrum fetches so far
    int64_t head = 0;
    int64_t available = 0;
    uint64_t consumed = 0;
    bool ended = false;
    CLoudnessMeter meter;
    CStereoMix stereoMix;  // fed every consumed frame of a stereo song
    // Fed from the first consumed frame until kAudioFingerprintSeconds are in, then ended and
    // freed; made on the first consumption, so a channel never read loads no plugin.
    std::unique_ptr<CFingerprinter> fingerprinter;
    bool fingerprintStarted = false;
    bool fingerprintEnded = false;
    std::string fingerprintText;
    void endFingerprint();
};

// Played by the output device's callback thread. Every member below the constructor is
// guarded by the device lock; the public operations take it themselves.
class CPlayChannel final : public CChannel {
public:
    CPlayChannel(std::unique_ptr<CDecoder> decoder, COutputDevice& device);
    ~CPlayChannel() override;

    bool isActive() override;
    bool level(uint32_t& word) override;
    bool spectrum(float* magnitudes) override;
    // Frames heard, in whole strides: see audio/README.md for why the playing position moves
    // in steps.
    uint64_t positionFrames() override;
    bool play(bool restart) override;
    bool pause() override;

    // False when the channel's rate cannot be converted to the device's.
    bool ready() const;
    // Frames heard, as smooth as the device allows. For measurements of the stepping.
    uint64_t heardFrames();

    // Device thread, lock held: adds this channel's next frames to mix (stereo, device rate).
    void render(int32_t* mix, int frames, double now);

private:
    enum class EState { stopped, playing, paused };
    struct TDelivery {
        double time;          // when the device took the buffer
        uint64_t firstFrame;  // device frames of this channel delivered before it
        uint64_t frames;
    };

    uint64_t heardDeviceFrames(double now);
    uint64_t heardChannelFrames(double now);
    bool finished(double now);
    void resetToStart();
    int64_t decodeInto(int64_t frames);  // into scratch and the history ring
    void copyHistory(uint64_t endFrame, int64_t frames, std::vector<int16_t>& out);

    COutputDevice& device;
    SDL_AudioStream* converter = nullptr;  // null when the rates match

    EState state = EState::stopped;
    bool decoderEnded = false;
    bool deliveredAll = false;
    uint64_t decodedFrames = 0;   // channel frames taken from the decoder since the start
    uint64_t deliveredFrames = 0; // device frames handed to the device since the start
    uint64_t heardFloor = 0;      // keeps the heard position monotonic
    uint64_t pausedHeard = 0;
    std::vector<TDelivery> deliveries;

    std::vector<int16_t> history;  // ring of the last decoded channel frames, interleaved
    uint64_t historyFrames = 0;    // capacity, a power of two
    std::vector<int16_t> scratch;
    std::vector<int16_t> stereo;
    CStereoMix stereoMix {rate()};  // fed every decoded frame of a stereo song
    std::vector<int16_t> window;
};
