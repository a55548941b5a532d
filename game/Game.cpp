#include "game/Game.h"

#include <utility>

#include "game/EngineLoader.h"
#include "game/GameProcedures.h"
#include "game/RideGhost.h"
#include "game/RideRival.h"
#include "game/RideVolume.h"

namespace {

struct Resolution {
    uint32_t width;
    uint32_t height;
};

// The launcher's resolution choices, by item index.
constexpr Resolution kResolutions[] = {
    {800, 600}, {1024, 600}, {1024, 768}, {1280, 1024}, {1366, 768}, {1440, 900}, {1600, 1200}, {1920, 1080},
};

// Ours: the volumes reach the audio library and the engine's mixer before the loop, so the
// first note and the first ding already play at them.
void applyRideVolume(EngineCore* core) {
    const TRideVolume volume = rideVolume();
    audioSetVolume(volume.music);
    EngineSubsystem* found = nullptr;
    core->getSubsystem(kEngineSubsystemMixer, &found);
    if (auto* mixer = engineSubsystemAs<EngineMixer>(found)) mixer->setVolume(volume.effects);
}

// Ours: the player's keys and controller buttons. The engine makes the controller's controls
// read as the bound keys, so the process procedure asks for keys only; the pause key and the
// controller's pause and end buttons stop the loading frame, as Escape, Start and B always did.
EngineControls* applyControls(EngineCore* core, const TRideControls& controls) {
    EngineSubsystem* found = nullptr;
    core->getSubsystem(kEngineSubsystemControls, &found);
    auto* engineControls = engineSubsystemAs<EngineControls>(found);
    if (engineControls == nullptr) return nullptr;
    engineControls->clearActions();
    for (int action = 0; action < kRideActionCount; ++action) {
        const int32_t stick = action == kActionLeft    ? kEngineStickLeft
                              : action == kActionRight ? kEngineStickRight
                                                       : kEngineStickNone;
        engineControls->bindAction(controls.keys[action], controls.pad[action], stick, action == kActionPause,
                                   action == kActionPause || action == kActionEnd);
    }
    return engineControls;
}

}  // namespace

TRideOptions& rideOptions() {
    static TRideOptions options;
    return options;
}

TGhostFinder& rideGhostFinder() {
    static TGhostFinder finder;
    return finder;
}

TRivalFinder& rideRivalFinder() {
    static TRivalFinder finder;
    return finder;
}

TRideVolume& rideVolume() {
    static TRideVolume volume;
    return volume;
}

CGame::CGame(uint32_t resolutionIndex, bool fullscreen, const char* musicPath, TRideClock clock)
    : musicFileName(musicPath != nullptr ? musicPath : ""), clock(std::move(clock)) {
    if ((loadEngine(kEngineLibraryPath, &engineCore, 0) & 0xFF) == 0) return;
    engineStarted = true;

    EngineWindowParams params;
    if (resolutionIndex < std::size(kResolutions)) {
        params.width = kResolutions[resolutionIndex].width;
        params.height = kResolutions[resolutionIndex].height;
    }
    params.multisampling = 4;
    params.fullscreen = fullscreen ? 1 : 0;

    engineCore->initialise(0, "Sonorail", &params, 0x21, 0x10);
    engineCore->configureCore(0);
    engineCore->addProcedure(kEngineProcInit, gameInit, this);
    engineCore->addProcedure(kEngineProcFree, gameFree, this);
    engineCore->addProcedure(kEngineProcProcess, gameProcess, this);
    engineCore->addProcedure(kEngineProcRender, gameRender, this);
    applyRideVolume(engineCore);
    engineControls = applyControls(engineCore, options.controls);
    EngineSubsystem* found = nullptr;
    engineCore->getSubsystem(kEngineSubsystemProgress, &found);
    progress = engineSubsystemAs<EngineProgress>(found);
    if (progress != nullptr) tellLoadingLines(false);
    engineCore->run();
}

bool CGame::controllerInUse() const {
    uint32_t count = 0;
    return engineControls != nullptr && engineControls->getControllerCount(&count) && count > 0;
}

TRideEnd CGame::rideEnd() const {
    if (!engineStarted) return TRideEnd::EngineUnavailable;
    if (!initCalled) return TRideEnd::WindowUnavailable;
    if (analysisCancelled) return TRideEnd::AnalysisCancelled;
    return musicChannel == 0 ? TRideEnd::MusicUnplayable : TRideEnd::Ridden;
}

CGame::~CGame() {
    // The core is left alive on purpose: the engine shuts everything down when run returns,
    // so releasing the library is all that is needed.
    unloadEngine(nullptr, true);
    std::vector<TTrekRing>().swap(trekRings);
    std::vector<TTrekData>().swap(trekData);
    std::string().swap(musicFileName);
    bands.reset();
}

void gameFree(void* /*parameter*/) {
    audioShutdown();
}
