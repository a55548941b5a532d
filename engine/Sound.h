// Sound effects on the engine's own audio device, mixed over one another.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "external/Engine.h"

using SoundSamples = std::shared_ptr<const std::vector<float>>;  // interleaved stereo at the mixer's rate

// The engine's audio device and the voices playing on it. No device is no error: sounds then
// play silently.
class CEngineMixer final : public EngineMixer {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    uint32_t subsystemKind() const override { return kKind; }
    // Kept for the life of the engine, across runs and whether or not the device is open.
    bool setVolume(uint32_t percent) override;
    bool getVolume(uint32_t* percent) override;

    ~CEngineMixer() { close(); }
    // Opens the device once per run; a failure is logged once and the mixer stays silent.
    void open();
    // Stops every voice and closes the device and SDL's audio share (its thread goes with it).
    void close();
    void play(const SoundSamples& samples);
    bool isOpen() const { return device != 0; }

private:
    static void mix(void* self, Uint8* stream, int length);

    struct Voice {
        SoundSamples samples;
        size_t position;
    };
    SDL_AudioDeviceID device = 0;
    bool subsystemStarted = false;
    bool triedThisRun = false;
    std::vector<Voice> voices;  // guarded by the device lock
    std::atomic<uint32_t> volume{100};  // read by the device's thread
};

class CEngineSound final : public EngineSound {
public:
    CEngineSound(CEngineMixer* mixer, SoundSamples samples) : mixer(mixer), samples(std::move(samples)) {}
    uint32_t resourceKind() const override { return kKind; }
    bool play(uint32_t flags) override;

private:
    CEngineMixer* mixer;
    SoundSamples samples;
};

// Decodes a WAV file into the mixer's format; null and the reason when it can't.
CEngineSound* loadSound(CEngineMixer* mixer, const std::vector<uint8_t>& data, std::string& error);
