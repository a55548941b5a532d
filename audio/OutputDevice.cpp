#include "audio/OutputDevice.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "audio/Channel.h"

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<COutputDevice> COutputDevice::open(int32_t device, uint32_t frequency) {
    if (frequency == 0) frequency = 44100;
    if (frequency < 8000 || frequency > 192000 || device < -1 || device == 0) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;

    const char* name = nullptr;
    if (device > 0) {
        name = device <= SDL_GetNumAudioDevices(0) ? SDL_GetAudioDeviceName(device - 1, 0) : nullptr;
        if (name == nullptr) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    opened->id = id;
    opened->buffer = obtained.samples > 0 ? obtained.samples : wanted.samples;
    SDL_PauseAudioDevice(id, 0);
    return opened;
}

COutputDevice::~COutputDevice() {
    // Closing waits for the callback thread to finish; no channel is touched after this.
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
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
    device->mix.assign(static_cast<size_t>(frames) * 2, 0);
    const double now = monotonicSeconds();
    for (CPlayChannel* channel : device->channels) channel->render(device->mix.data(), frames, now);
    auto* out = reinterpret_cast<int16_t*>(stream);
    for (size_t i = 0; i < device->mix.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(device->mix[i], -32768, 32767));
}
