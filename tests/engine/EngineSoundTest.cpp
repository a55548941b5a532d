// Sound effects on the engine's own device: two plays overlap (mixed, not cut), and without
// any audio device playing is a silent success. The disk driver of SDL writes what the device
// would have played to a file, which the test reads back.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <optional>

#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ResourceFixtures.h"

namespace {

// Plays the sound at tick 0 and again at tick `again`, then runs until tick `last`.
void playTwice(EngineSound* sound, EngineCore* core, int again, int last) {
    TestGame game(core);
    game.registerAll();
    game.onProcess = [&](int tick) {
        if (tick == 0 || tick == again) {
            EXPECT_TRUE(sound->play(0));
        }
        if (tick == last) core->quit();
    };
    ASSERT_TRUE(core->run());
}

EngineSound* loadSound(LoadedEngine& engine, const std::string& pack) {
    auto* manager = engine.subsystem<EngineResourceManager>(kEngineSubsystemResources);
    EngineResource* resource = nullptr;
    manager->load((pack + "|beep.wav").c_str(), &resource, 0);
    return engineResourceAs<EngineSound>(resource);
}

TEST(EngineSound, TwoPlaysInARowOverlap) {
    PackFolder folder;
    // A flat 0.25 for 0.3 s: where two plays overlap the output is 0.5.
    std::string pack = folder.makeZip("sounds.zip", {{"beep.wav", wavOf(std::vector<int16_t>(13230, 8192))}});
    std::string output = (folder.path / "played.raw").string();
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", output.c_str());
    int threadsBefore = threadCount();
    {
        LoadedEngine engine;
        ASSERT_TRUE(engine.core->initialise(0, "Sound", nullptr, 33, 16));
        EngineSound* beep = loadSound(engine, pack);
        ASSERT_NE(beep, nullptr);
        playTwice(beep, engine.core, 3, 18);
        EXPECT_EQ(threadCount(), threadsBefore) << "the audio thread outlived run";
    }

    std::ifstream played(output, std::ios::binary);
    std::vector<float> samples;
    float value;
    while (played.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
    ASSERT_GT(samples.size(), 44100u / 2);
    size_t single = 0, doubled = 0;
    for (float s : samples) {
        single += std::fabs(s - 0.25f) < 0.01f;
        doubled += std::fabs(s - 0.5f) < 0.01f;
    }
    // Stereo frames at 44100 Hz: about 0.2 s of each level.
    EXPECT_GT(doubled, 44100u * 2 / 10) << "the second play did not mix over the first";
    EXPECT_GT(single, 44100u * 2 / 10);
}

TEST(EngineSound, WithoutAnAudioDevicePlayingIsSilentSuccess) {
    PackFolder folder;
    std::string pack = folder.makeZip("sounds.zip", {{"beep.wav", wavOf(std::vector<int16_t>(4410, 8192))}});
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    LoadedEngine engine;
    ASSERT_TRUE(engine.core->initialise(0, "Silent", nullptr, 33, 16));
    EngineSound* beep = loadSound(engine, pack);
    ASSERT_NE(beep, nullptr);
    ::testing::internal::CaptureStderr();
    playTwice(beep, engine.core, 1, 3);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("play silently"), std::string::npos) << said;
}

// The dummy driver has a single device. Loading the sounds must leave it to the music, which
// the game opens right after; the effects then play silently instead.
TEST(EngineSound, LoadingSoundsLeavesASingleDeviceToTheMusic) {
    PackFolder folder;
    std::string pack = folder.makeZip("sounds.zip", {{"beep.wav", wavOf(std::vector<int16_t>(4410, 8192))}});
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    LoadedEngine engine;
    ASSERT_TRUE(engine.core->initialise(0, "Single device", nullptr, 33, 16));
    EngineSound* beep = loadSound(engine, pack);
    ASSERT_NE(beep, nullptr);

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 882;
    SDL_AudioDeviceID music = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    EXPECT_NE(music, 0u) << SDL_GetError();
    playTwice(beep, engine.core, 1, 3);  // no device left for the effects: silent, no harm
    if (music != 0) SDL_CloseAudioDevice(music);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Ours: the mixer's volume. A flat 0.25 sound plays at 0.25, 0.125 and 0 at volumes 100, 50
// and 0; at 0 the device is open all the same and hands out silence.
TEST(EngineSound, TheMixerVolumeScalesTheSoundsAndZeroIsSilence) {
    PackFolder folder;
    std::string pack = folder.makeZip("sounds.zip", {{"beep.wav", wavOf(std::vector<int16_t>(13230, 8192))}});
    struct Case {
        uint32_t volume;
        float level;
    };
    for (const Case& c : {Case{100, 0.25f}, Case{50, 0.125f}, Case{0, 0.0f}}) {
        SCOPED_TRACE(c.volume);
        std::string output = (folder.path / ("played-" + std::to_string(c.volume) + ".raw")).string();
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv file("SDL_DISKAUDIOFILE", output.c_str());
        {
            LoadedEngine engine;
            ASSERT_TRUE(engine.core->initialise(0, "Volume", nullptr, 33, 16));
            auto* mixer = engine.subsystem<EngineMixer>(kEngineSubsystemMixer);
            ASSERT_NE(mixer, nullptr);
            uint32_t volume = 0;
            ASSERT_TRUE(mixer->getVolume(&volume));
            EXPECT_EQ(volume, 100u) << "a new engine starts at full volume";
            // Set before the loop, as the ride does; a value above 100 is refused and changes nothing.
            ASSERT_TRUE(mixer->setVolume(c.volume));
            EXPECT_FALSE(mixer->setVolume(101));
            ASSERT_TRUE(mixer->getVolume(&volume));
            EXPECT_EQ(volume, c.volume);
            EngineSound* beep = loadSound(engine, pack);
            ASSERT_NE(beep, nullptr);
            playTwice(beep, engine.core, -1, 18);  // once: tick -1 never comes
        }
        std::ifstream played(output, std::ios::binary);
        std::vector<float> samples;
        float value;
        while (played.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
        ASSERT_GT(samples.size(), 44100u / 2) << "the device did not play";
        size_t atLevel = 0, louder = 0;
        for (float sample : samples) {
            atLevel += c.level > 0 && std::fabs(sample - c.level) < 0.002f;
            louder += std::fabs(sample) > c.level + 0.002f;
        }
        if (c.level > 0) {
            EXPECT_GT(atLevel, 44100u * 2 / 4) << "the 0.3 s sound is not there at its level";
        }
        EXPECT_EQ(louder, 0u);
    }
}

}  // namespace
