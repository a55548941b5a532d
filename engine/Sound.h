// Sound effects on the engine's own audio device, mixed over one another.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "external/Engine.h"

using SoundSamples = std::shared_ptr<const std::vector<float>>;  // interleaved stereo at the mixer's rate

// The engine's audio device and the voices playing on it. No device is no error: sounds then
// play silently.
class CEngineMixer {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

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
