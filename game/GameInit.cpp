// The init procedure: connects the ride to the engine, decodes the whole music into spectrum
// snapshots, lays out the first stretch of tunnel and starts the music.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "game/Game.h"
#include "game/GameProcedures.h"
#include "game/MusicAnalysis.h"
#include "game/RideGhost.h"
#include "game/RideRival.h"
#include "game/RideTexts.h"
#include "game/RingPath.h"
#include "platform/EndRequest.h"

namespace {

constexpr double kSnapshotSeconds = 0.033;
constexpr size_t kSeedRingCount = 32;
// ringSerial starts at 31, so the seeded stretch sits where the next appended ring would be.
constexpr uint32_t kSeedSerial = 31;

// A missing pack entry (or an object of another kind) leaves the field null; every later use
// checks for that, so a broken pack gives a ride with pieces missing, never a crash.
template <class T>
T* loadResource(EngineResourceManager* resources, const char* packPath) {
    EngineResource* resource = nullptr;
    if (resources != nullptr) resources->load(packPath, &resource, 0);
    return engineResourceAs<T>(resource);
}

template <class T>
T* subsystem(EngineCore* core, uint32_t kind) {
    EngineSubsystem* found = nullptr;
    core->getSubsystem(kind, &found);
    return engineSubsystemAs<T>(found);
}

void logFailure(CGame& game, const char* text, uint32_t line) { game.engineCore->log(text, 3, "Game", line); }

// "Can't play music file." with the audio library's reason: "Can't play music file: <why>."
std::string withReason(std::string text, const std::string& why) {
    if (why.empty()) return text;
    text.pop_back();
    return text + ": " + why + ".";
}

// Only a ride with star shapes on loads them, so a default ride asks the engine for what it
// always did. A missing one is logged and its stars keep the five-pointed sprite.
void loadStarShapes(CGame& game, EngineResourceManager* resources) {
    if (!game.options.starShapes) return;
    const std::pair<EngineTexture**, const char*> shapes[] = {{&game.texStarRing, "data.zip|star-ring.png"},
                                                              {&game.texStarDiamond, "data.zip|star-diamond.png"}};
    for (const auto& [field, packPath] : shapes) {
        *field = loadResource<EngineTexture>(resources, packPath);
        if (*field != nullptr) continue;
        const std::string text = std::string("Can't load ") + packPath + "; those stars keep the star sprite.";
        game.engineCore->log(text.c_str(), 2, "Game", __LINE__);
        *field = game.texStar;
    }
}

// A straight stretch: every ring on the same centre, one unit apart, a closed ring every fourth.
void seedRings(CGame& game) {
    TTrekRing straight{};
    straight.dataRef = -1;
    straight.coarse = false;
    straight.x = ringPathX(kSeedSerial);
    straight.y = ringPathY(kSeedSerial);
    straight.z = 0.0f;
    straight.phase = 0.0f;
    straight.hasStar = false;
    game.trekRings.resize(kSeedRingCount, straight);
    for (size_t i = 0; i < game.trekRings.size(); ++i) {
        game.trekRings[i].z = -static_cast<float>(i);
        game.trekRings[i].coarse = i % 4 != 0;
    }
}

// Asked once, and only when the player wants a ghost: a ride without it never calls out. A
// finder that fails is a ride without a ghost, never a ride that doesn't start.
void findGhost(CGame& game) {
    const TGhostFinder& finder = rideGhostFinder();
    if (!game.options.ghost || !finder) return;
    std::string failure;
    try {
        game.ghost = finder(game.musicFileName, game.musicIdentity);
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "an unknown error";
    }
    if (game.ghost != nullptr && game.ghost->empty()) game.ghost.reset();
    std::string text;
    if (!failure.empty())
        text = "Can't look for the ghost of the best ride (" + failure + "); riding without one.";
    else if (game.ghost != nullptr)
        text = "Ghost of the best ride: " + std::to_string(game.ghost->tickCount()) + " ticks, score " +
               std::to_string(game.ghost->finalScore()) + ".";
    else
        text = "No ghost of a best ride for this song.";
    game.engineCore->log(text.c_str(), failure.empty() ? 1 : 2, "Game", __LINE__);
}

// Asked once, and only when the launcher set a finder (it does only when the player chose a
// friend's ride for this song): a ride without one never calls out and logs nothing. Raced
// whatever the ghost option says. A finder that fails is a ride without the friend's ride.
void findRival(CGame& game) {
    const TRivalFinder& finder = rideRivalFinder();
    if (!finder) return;
    std::string failure;
    try {
        game.rival = finder(game.musicFileName, game.musicIdentity);
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "an unknown error";
    }
    if (game.rival != nullptr && game.rival->recording.empty()) game.rival.reset();
    std::string text;
    if (!failure.empty())
        text = "Can't look for the friend's ride to race (" + failure + "); riding without it.";
    else if (const TRivalGhost* rival = game.rivalInRide())
        text = "Friend's ride to race: " + rivalNameShown(rival->name) + ", " +
               std::to_string(rival->recording.tickCount()) + " ticks, score " +
               std::to_string(rival->recording.finalScore()) + ".";
    else
        text = "No friend's ride to race for this song.";
    game.engineCore->log(text.c_str(), failure.empty() ? 1 : 2, "Game", __LINE__);
}

// The level's rules for this song, from its snapshots. Standard asks nothing and logs nothing,
// so its ride makes the same engine calls as ever.
void applyRideLevel(CGame& game) {
    const TRideLevel level = game.options.level;
    if (level == TRideLevel::Standard) return;
    game.blockThreshold = rideLevelBlockThreshold(game.trekData.data(), game.trekData.size(), level);
    game.immunityTicks = rideLevelImmunityTicks(level);
    char text[128];
    std::snprintf(text, sizeof text, "Ride level: %s (blocks above %.4f, %d ticks of immunity).", rideLevelName(level),
                  static_cast<double>(game.blockThreshold), static_cast<int>(game.immunityTicks));
    game.engineCore->log(text, 1, "Game", __LINE__);
}

}  // namespace

// Room for an entry per tick of the song as the analysis read it, and a few more for the ticks the
// playing channel may run on, so a ride never moves its recording while it rides. Never more
// than the cap allows: a length read wrongly can't take more memory than the longest ride.
void reserveRecording(CGame& game) {
    const double seconds = game.musicIdentity.seconds;
    if (!(seconds > 0.0)) return;
    constexpr double kCapEntries = kAnalysisCapSeconds / kSnapshotSeconds + 2.0;
    const double entries = std::min(std::ceil(seconds / kSnapshotSeconds) + 64.0, kCapEntries);
    game.recording.angles.reserve(static_cast<size_t>(entries));
}

void CGame::tellLoadingLines(bool longerThanCap) {
    if (progress == nullptr) return;
    std::string lines;
    for (const std::string& line : loadingTexts(options.controls, controllerInUse(), longerThanCap))
        lines += (lines.empty() ? "" : "\n") + line;
    if (lines == loadingLinesTold) return;
    loadingLinesTold = lines;
    progress->setProgressLines(lines.c_str());
}

std::unique_ptr<float[]> CGame::averageBands(const float* spectrum) {
    auto bands = std::make_unique<float[]>(kBandCount);
    for (int band = 0; band < kBandCount; ++band) {
        float sum = 0.0f;
        for (int bin = band * 20; bin < band * 20 + 20; ++bin) sum += spectrum[bin];
        // A multiplication by 0.05 in single precision, not a division by 20: the two round
        // differently (0.05 in double, rounded afterwards, would be the division all over again).
        bands[band] = sum * 0.05f;
    }
    return bands;
}

void gameInit(void* parameter) {
    CGame& game = *static_cast<CGame*>(parameter);
    game.initCalled = true;
    EngineCore* core = game.engineCore;

    game.input = subsystem<EngineInput>(core, kEngineSubsystemInput);
    if (game.input != nullptr) game.input->configure(26);

    game.render = subsystem<EngineRender>(core, kEngineSubsystemRender);
    if (game.render != nullptr) {
        const EngineColour black{0.0f, 0.0f, 0.0f, 1.0f};
        game.render->setClearColour(&black);
        game.render->getRender3D(&game.render3D);
        game.render->getRender2D(&game.render2D);
    }

    auto* resources = subsystem<EngineResourceManager>(core, kEngineSubsystemResources);
    game.font = loadResource<EngineBitmapFont>(resources, "data.zip|Tahoma.dft");
    game.meshGlider = loadResource<EngineMesh>(resources, "data.zip|glider.dmd");
    game.texSurface = loadResource<EngineTexture>(resources, "data.zip|surface.bmp");
    game.texStar = loadResource<EngineTexture>(resources, "data.zip|star.png");
    loadStarShapes(game, resources);
    game.sndBang = loadResource<EngineSound>(resources, "data.zip|bang.wav");
    game.sndDing = loadResource<EngineSound>(resources, "data.zip|ding.wav");

    // The glider's surface is sphere-mapped; render switches generation on around the glider.
    glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, static_cast<GLfloat>(GL_SPHERE_MAP));
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLfloat>(GL_SPHERE_MAP));

    void* window = nullptr;
    core->getWindowHandle(&window);

    // Audio failures are logged and the ride goes on: without music it ends at the first tick.
    if (audioInitDevice(-1, 44100, 0, window, nullptr) == 0) logFailure(game, "Can't init BASS!", 254);

    game.musicChannel = openMusic(game.musicFileName, 0, kAudioModuleRamp, &game.musicFailure);
    if (game.musicChannel == 0) logFailure(game, withReason("Can't play music file.", game.musicFailure).c_str(), 258);

    std::string notDecoded;
    const AudioHandle decodeChannel = openMusic(game.musicFileName, kAudioDecodeOnly, kAudioDecodeOnly, &notDecoded);
    if (decodeChannel == 0) logFailure(game, withReason("Can't decode music file.", notDecoded).c_str(), 264);

    game.chunkBytes = audioSecondsToBytes(decodeChannel, kSnapshotSeconds);
    // Asked between readings even where the engine shows no progress: a signal to end stops the
    // analysis as the player's cancel does.
    TAnalysisProgress progress = [](float) { return !platformEndRequested(); };
    if (game.progress != nullptr) {
        const uint64_t capBytes = audioSecondsToBytes(decodeChannel, kAnalysisCapSeconds);
        const bool longerThanCap = capBytes != 0 && audioLengthBytes(decodeChannel) > capBytes;
        game.tellLoadingLines(longerThanCap);
        // The engine hears of a controller only as its events come in, so the lines are told
        // again whenever one comes or goes while the frame shows.
        progress = [&game, longerThanCap](float fraction) {
            if (platformEndRequested()) return false;
            game.tellLoadingLines(longerThanCap);
            bool cancel = false;
            game.progress->showProgress(fraction, &cancel);
            return !cancel;
        };
    }
    const TAnalysisOutcome analysed = analyseMusic(game.trekData, decodeChannel, game.chunkBytes,
                                                   &game.trekDataPositions, kAnalysisCapSeconds, progress, game.clock);
    audioFreeStream(decodeChannel);
    // A signal that came after the last look ends the ride before it starts, rather than after
    // a tick that would count as a ride.
    if (analysed.cancelled || platformEndRequested()) {
        // No ride to play: the music stays unstarted, and free closes the audio as always.
        game.analysisCancelled = true;
        if (platformEndRequested()) game.stats.finish = TRideFinish::EndSignal;
        core->log(platformEndRequested() ? "The ride was ended by a signal while the music was being analysed."
                                         : "The ride was cancelled while the music was being analysed.",
                  1, "Game", __LINE__);
        core->quit();
        return;
    }
    game.spectrumGain = analysed.gain;
    game.musicEndBytes = analysed.endBytes;
    game.bytesPerSecond = analysed.bytesPerSecond;
    game.songEndBytes = analysed.readBytes;
    // Taken before the ride starts: the launcher files the best score under it after the ride.
    game.musicIdentity = analysed.identity;
    applyRideLevel(game);
    findGhost(game);
    findRival(game);

    // The ticks read the live spectrum at their own place in the song from a reader of their
    // own, never at whatever the device has played when the tick happens to run.
    if (game.musicChannel != 0) game.spectrumChannel = openMusic(game.musicFileName, kAudioDecodeOnly, kAudioDecodeOnly);

    seedRings(game);
    reserveRecording(game);
    game.recording.record(game.playerAngle, game.score);
    audioPlay(game.musicChannel, 0);
}
