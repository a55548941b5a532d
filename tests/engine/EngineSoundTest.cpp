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

}  // namespace
