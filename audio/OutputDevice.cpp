#include "audio/OutputDevice.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "audio/Channel.h"

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

std::atomic<uint32_t> volumePercent{100};

// How often a lost device is looked for again. Opening one blocks the caller (the ride's
// tick) for as long as the driver takes, so not at every query.
constexpr double kReopenInterval = 1.0;
// A gap in the queries longer than this while no device plays means the process was stopped
// or the machine slept: the music did not go on meanwhile, as it would not have on a device.
// Shorter gaps (a slow tick) are played through, so the music keeps the clock's time.
constexpr double kLongestKeptStall = 1.0;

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
    auto opened = std::unique_ptr<COutputDevice>(new COutputDevice(0, static_cast<int>(frequency), 0));
    // On failure the device's destructor gives SDL back.
    return opened->openSdl(name) ? std::move(opened) : nullptr;
}

bool COutputDevice::openSdl(const char* name) {
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    // 20 ms: short enough that the position and the live spectrum follow the music closely,
    // long enough not to starve on a busy machine. SDL's dummy driver sleeps whole
    // milliseconds per buffer, so a whole number of them keeps it in real time there too.
    // A device opened again keeps the first one's buffer, which the channels' history is sized for.
    wanted.samples = static_cast<Uint16>(buffer > 0 ? buffer : sampleRate / 50);
    wanted.callback = mixCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
    if (opened == 0) return false;
    id = opened;
    sdlOpen = true;
    if (buffer == 0) buffer = obtained.samples > 0 ? obtained.samples : wanted.samples;
    const char* driver = SDL_GetCurrentAudioDriver();
    clockPaced = driver != nullptr && std::strcmp(driver, "dummy") == 0;
    pacingStarted = false;
    pacedFrames = 0;
    SDL_PauseAudioDevice(id, 0);
    return true;
}

COutputDevice::~COutputDevice() {
    // Closing waits for the callback thread to finish; no channel is touched after this.
    if (sdlOpen) SDL_CloseAudioDevice(id);
    releaseSdl();
}

void COutputDevice::lock() {
    if (sdlOpen) SDL_LockAudioDevice(id);
}
void COutputDevice::unlock() {
    if (sdlOpen) SDL_UnlockAudioDevice(id);
}

bool COutputDevice::loseForTest(bool comesBack) {
    if (!sdlOpen) return false;
    SDL_CloseAudioDevice(id);
    sdlOpen = false;
    reopenAllowed = comesBack;
    return true;
}

void COutputDevice::attach(CPlayChannel* channel) {
    CDeviceLock hold(*this);
    channels.push_back(channel);
}

void COutputDevice::detach(CPlayChannel* channel) {
    CDeviceLock hold(*this);
    channels.erase(std::remove(channels.begin(), channels.end(), channel), channels.end());
}

void COutputDevice::keepTime() {
    if (sdlOpen) {
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) return;
        // Unplugged, or reset by a suspend: SDL has disabled it and its callback runs no more.
        SDL_CloseAudioDevice(id);
        sdlOpen = false;
    }
    const double now = monotonicSeconds();
    if (!keepingTime) {
        std::fprintf(stderr, "audio: the output device went away; the music goes on silently by the clock\n");
        // The clock takes over from here, where the device's last buffer ends.
        keepingTime = pacingStarted = true;
        pacingStart = lastKept = now;
        pacedFrames = 0;
        nextReopen = now + kReopenInterval;
    }
    if (reopenAllowed && now >= nextReopen) {
        nextReopen = now + kReopenInterval;
        if (openSdl(nullptr)) {
            keepingTime = false;
            std::fprintf(stderr, "audio: the music moved to the default output device\n");
            return;
        }
    }
    if (now - lastKept > kLongestKeptStall) pacingStart += now - lastKept;
    lastKept = now;
    // Each piece is stamped with the time a device running one buffer ahead would have taken
    // it, so the heard position follows the clock between queries as it does under a device.
    const uint64_t due = framesDue(now, kLongestKeptStall);
    while (pacedFrames < due) {
        const int take = static_cast<int>(std::min<uint64_t>(due - pacedFrames, static_cast<uint64_t>(buffer)));
        const double taken = pacingStart + (static_cast<double>(pacedFrames) - buffer) / sampleRate;
        mix.assign(static_cast<size_t>(take) * 2, 0);
        mixChannels(take, taken);
        pacedFrames += static_cast<uint64_t>(take);
    }
}

uint64_t COutputDevice::framesDue(double now, double longestStall) {
    if (!pacingStarted) pacingStart = now, pacingStarted = true;
    const uint64_t ahead = static_cast<uint64_t>(buffer);
    const uint64_t due = static_cast<uint64_t>(std::max(0.0, now - pacingStart) * sampleRate) + ahead;
    const uint64_t most = static_cast<uint64_t>(longestStall * sampleRate) + ahead;
    if (due > pacedFrames + most) {
        // The stall is let go: the clock's start moves on by it, so later pieces keep their times.
        const uint64_t skipped = due - pacedFrames - most;
        pacingStart += static_cast<double>(skipped) / sampleRate;
        return due - skipped;
    }
    return due;
}

void COutputDevice::mixChannels(int frames, double taken) {
    for (CPlayChannel* channel : channels) channel->render(mix.data(), frames, taken);
}

void COutputDevice::mixCallback(void* user, uint8_t* stream, int bytes) {
    auto* device = static_cast<COutputDevice*>(user);
    const int frames = bytes / static_cast<int>(2 * sizeof(int16_t));
    const double now = monotonicSeconds();
    int take = frames;
    if (device->clockPaced) {
        // What the clock says is due, plus the one buffer a real device keeps queued. A stall
        // longer than a few buffers is let go rather than caught up in one burst.
        const uint64_t due = device->framesDue(now, 7.0 * frames / device->sampleRate);
        take = static_cast<int>(due > device->pacedFrames ? due - device->pacedFrames : 0);
        device->pacedFrames += static_cast<uint64_t>(take);
    }
    device->mix.assign(static_cast<size_t>(std::max(take, frames)) * 2, 0);
    device->mixChannels(take, now);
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
