#include "audio/OutputDevice.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "audio/Channel.h"

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

std::atomic<uint32_t> volumePercent{100};

// SDL counts its users per subsystem; the engine may be one of them in the same process. When
// we were the last, SDL is shut down entirely, which also lets go of the desktop bus connection
// that initialising audio opened.
void releaseSdl() {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

}  // namespace

void setOutputVolume(uint32_t percent) { volumePercent.store(std::min<uint32_t>(percent, 100)); }
uint32_t outputVolume() { return volumePercent.load(); }

std::unique_ptr<COutputDevice> COutputDevice::open(int32_t device, uint32_t frequency) {
    if (frequency == 0) frequency = 44100;
    if (frequency < 8000 || frequency > 192000 || device < -1 || device == 0) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;

    const char* name = nullptr;
    if (device > 0) {
        name = device <= SDL_GetNumAudioDevices(0) ? SDL_GetAudioDeviceName(device - 1, 0) : nullptr;
        if (name == nullptr) {
            releaseSdl();
            return nullptr;
        }
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(frequency);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    // 20 ms: short enough that the position and the live spectrum follow the music closely,
    // long enough not to starve on a busy machine. SDL's dummy driver sleeps whole
    // milliseconds per buffer, so a whole number of them keeps it in real time there too.
    wanted.samples = static_cast<Uint16>(frequency / 50);
    SDL_AudioSpec obtained{};
    auto opened = std::unique_ptr<COutputDevice>(new COutputDevice(0, static_cast<int>(frequency), 0));
    wanted.callback = mixCallback;
    wanted.userdata = opened.get();
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
    if (id == 0) {
        releaseSdl();
        return nullptr;
    }
    opened->id = id;
    opened->buffer = obtained.samples > 0 ? obtained.samples : wanted.samples;
    const char* driver = SDL_GetCurrentAudioDriver();
    opened->clockPaced = driver != nullptr && std::strcmp(driver, "dummy") == 0;
    SDL_PauseAudioDevice(id, 0);
    return opened;
}

COutputDevice::~COutputDevice() {
    // Closing waits for the callback thread to finish; no channel is touched after this.
    SDL_CloseAudioDevice(id);
    releaseSdl();
}

void COutputDevice::lock() { SDL_LockAudioDevice(id); }
void COutputDevice::unlock() { SDL_UnlockAudioDevice(id); }

void COutputDevice::attach(CPlayChannel* channel) {
    CDeviceLock hold(*this);
    channels.push_back(channel);
}

void COutputDevice::detach(CPlayChannel* channel) {
    CDeviceLock hold(*this);
    channels.erase(std::remove(channels.begin(), channels.end(), channel), channels.end());
}

void COutputDevice::mixCallback(void* user, uint8_t* stream, int bytes) {
    auto* device = static_cast<COutputDevice*>(user);
    const int frames = bytes / static_cast<int>(2 * sizeof(int16_t));
    const double now = monotonicSeconds();
    int take = frames;
    if (device->clockPaced) {
        if (!device->pacingStarted) device->pacingStart = now, device->pacingStarted = true;
        // What the clock says is due, plus the one buffer a real device keeps queued. A stall
        // longer than a few buffers is let go rather than caught up in one burst.
        const uint64_t most = 8 * static_cast<uint64_t>(frames);
        const uint64_t due = static_cast<uint64_t>((now - device->pacingStart) * device->sampleRate) +
                             static_cast<uint64_t>(frames);
        if (due > device->pacedFrames + most) device->pacedFrames = due - most;
        take = static_cast<int>(due > device->pacedFrames ? due - device->pacedFrames : 0);
        device->pacedFrames += static_cast<uint64_t>(take);
    }
    device->mix.assign(static_cast<size_t>(std::max(take, frames)) * 2, 0);
    for (CPlayChannel* channel : device->channels) channel->render(device->mix.data(), take, now);
    // The volume scales what is heard, after the channels have kept their history: levels,
    // spectra and positions stay those of the music itself, so a quiet ride is the same ride.
    // Scaled before clipping, so turning a loud mix down takes its clipping away too.
    const int64_t volume = outputVolume();
    auto* out = reinterpret_cast<int16_t*>(stream);
    for (int i = 0; i < frames * 2; ++i) {
        const int64_t sample = device->mix[static_cast<size_t>(i)] * volume / 100;
        out[i] = static_cast<int16_t>(std::clamp<int64_t>(sample, -32768, 32767));
    }
}
