#include "engine/Sound.h"

#include <algorithm>
#include <cstring>

#include "engine/Log.h"

namespace {

// Sound effects are short; a file that decodes to more is not one, and would cost gigabytes
// once widened to float stereo.
constexpr double kMaxSeconds = 60.0;
// A pile-up of dings beyond this drops the oldest voice rather than distort without end.
constexpr size_t kMaxVoices = 16;

// SDL reads a WAV whose data chunk runs short as far as it goes; a file cut off like that is
// broken, and we say so instead of playing part of it.
bool dataChunkComplete(const std::vector<uint8_t>& data, std::string& error) {
    auto read32 = [&](size_t at) {
        return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
               static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    };
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(&data[8], "WAVE", 4) != 0) {
        error = "not a WAV sound (no RIFF/WAVE header)";
        return false;
    }
    size_t at = 12;
    while (at + 8 <= data.size()) {
        uint64_t size = read32(at + 4);
        if (std::memcmp(&data[at], "data", 4) == 0) {
            if (size > data.size() - at - 8) {
                error = "the sound's data chunk declares " + std::to_string(size) + " bytes but holds " +
                        std::to_string(data.size() - at - 8);
                return false;
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    error = "the sound has no data chunk";
    return false;
}

}  // namespace

void CEngineMixer::open() {
    if (device != 0 || triedThisRun) return;
    triedThisRun = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ENGINE_LOG(kLogWarning, "No audio for sound effects (%s); they play silently", SDL_GetError());
        return;
    }
    subsystemStarted = true;
    SDL_AudioSpec want {};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = 512;  // about 12 ms: a pick-up sounds with its frame
    want.callback = &CEngineMixer::mix;
    want.userdata = this;
    SDL_AudioSpec have {};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        ENGINE_LOG(kLogWarning, "Can't open an audio device for sound effects (%s); they play silently",
                   SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted = false;
        return;
    }
    SDL_PauseAudioDevice(device, 0);
}

void CEngineMixer::close() {
    if (device != 0) {
        SDL_CloseAudioDevice(device);  // waits for the device's thread to end
        device = 0;
    }
    voices.clear();
    if (subsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystemStarted = false;
    }
    triedThisRun = false;
}

void CEngineMixer::play(const SoundSamples& samples) {
    // The device opens at the first play, not at load: some drivers (SDL's dummy and disk ones,
    // a bare ALSA card) give out a single device, and the music, opened after the sounds are
    // loaded, must get it first.
    open();
    if (device == 0 || !samples || samples->empty()) return;
    SDL_LockAudioDevice(device);
    if (voices.size() >= kMaxVoices) voices.erase(voices.begin());
    voices.push_back({samples, 0});
    SDL_UnlockAudioDevice(device);
}

void CEngineMixer::mix(void* self, Uint8* stream, int length) {
    auto* mixer = static_cast<CEngineMixer*>(self);
    auto* out = reinterpret_cast<float*>(stream);
    size_t count = static_cast<size_t>(length) / sizeof(float);
    std::fill(out, out + count, 0.0f);
    for (Voice& voice : mixer->voices) {
        const std::vector<float>& samples = *voice.samples;
        size_t n = std::min(count, samples.size() - voice.position);
        for (size_t i = 0; i < n; ++i) out[i] += samples[voice.position + i];
        voice.position += n;
    }
    std::erase_if(mixer->voices, [](const Voice& v) { return v.position >= v.samples->size(); });
    // Scaled before clipping: a pile-up of sounds turned down clips less, not just quieter.
    const float gain = static_cast<float>(mixer->volume.load()) / 100.0f;
    for (size_t i = 0; i < count; ++i) out[i] = std::clamp(out[i] * gain, -1.0f, 1.0f);
}

bool CEngineMixer::setVolume(uint32_t percent) {
    if (percent > 100) {
        ENGINE_LOG(kLogWarning, "Sound volume %u refused: 0 to 100", percent);
        return false;
    }
    volume.store(percent);
    return true;
}

bool CEngineMixer::getVolume(uint32_t* percent) {
    if (percent == nullptr) return false;
    *percent = volume.load();
    return true;
}

bool CEngineSound::play(uint32_t /*flags*/) {
    mixer->play(samples);
    return true;
}

CEngineSound* loadSound(CEngineMixer* mixer, const std::vector<uint8_t>& data, std::string& error) {
    if (data.empty()) {
        error = "the sound is empty";
        return nullptr;
    }
    if (!dataChunkComplete(data, error)) return nullptr;
    SDL_RWops* stream = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
    SDL_AudioSpec wav {};
    Uint8* buffer = nullptr;
    Uint32 bytes = 0;
    if (stream == nullptr || SDL_LoadWAV_RW(stream, 1, &wav, &buffer, &bytes) == nullptr) {
        error = std::string("not a WAV sound SDL can read (") + SDL_GetError() + ")";
        return nullptr;
    }
    int frameBytes = SDL_AUDIO_BITSIZE(wav.format) / 8 * wav.channels;
    double seconds = frameBytes > 0 && wav.freq > 0 ? static_cast<double>(bytes) / frameBytes / wav.freq : 0.0;
    if (seconds > kMaxSeconds) {
        SDL_FreeWAV(buffer);
        error = "the sound lasts " + std::to_string(static_cast<int>(seconds)) + " s, more than a sound effect's " +
                std::to_string(static_cast<int>(kMaxSeconds)) + " s";
        return nullptr;
    }
    SDL_AudioCVT convert;
    if (SDL_BuildAudioCVT(&convert, wav.format, wav.channels, wav.freq, AUDIO_F32SYS, CEngineMixer::kChannels,
                          CEngineMixer::kRate) < 0) {
        SDL_FreeWAV(buffer);
        error = std::string("the sound's format can't be converted (") + SDL_GetError() + ")";
        return nullptr;
    }
    std::vector<Uint8> work(static_cast<size_t>(bytes) * static_cast<size_t>(std::max(convert.len_mult, 1)));
    std::copy(buffer, buffer + bytes, work.begin());
    SDL_FreeWAV(buffer);
    convert.buf = work.data();
    convert.len = static_cast<int>(bytes);
    if (convert.needed != 0 && SDL_ConvertAudio(&convert) != 0) {
        error = std::string("the sound can't be converted (") + SDL_GetError() + ")";
        return nullptr;
    }
    size_t converted = convert.needed != 0 ? static_cast<size_t>(convert.len_cvt) : bytes;
    // Less than one sample leaves an empty vector, whose data() may be null even for a copy of
    // nothing.
    if (converted < sizeof(float)) {
        error = "the sound has no samples";
        return nullptr;
    }
    auto samples = std::make_shared<std::vector<float>>(converted / sizeof(float));
    std::memcpy(samples->data(), work.data(), samples->size() * sizeof(float));
    return new CEngineSound(mixer, std::move(samples));
}
