// The library's two exports, the tests' clock seam, and the cores still alive when the library
// is released.
#include <algorithm>
#include <vector>

#include "engine/Core.h"
#include "engine/Log.h"

namespace {

// The game releases the library without FreeEngine: whatever cores remain then go with it.
struct LiveCores {
    std::vector<CEngineCore*> cores;
    ~LiveCores() {
        for (CEngineCore* core : cores) delete core;
        cores.clear();
        logClose();
    }
} liveCores;

constexpr uint32_t kInterfaceVersion = 1;

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t CreateEngine(EngineCore** core, uint32_t /*flags*/,
                                                                        uint32_t version) {
    if (core == nullptr) return 0;
    if (version != kInterfaceVersion) {
        ENGINE_LOG(kLogError, "CreateEngine: interface version %u asked, this engine has %u", version,
                   kInterfaceVersion);
        return 0;
    }
    auto* made = new CEngineCore;
    liveCores.cores.push_back(made);
    *core = made;
    return 1;
}

extern "C" __attribute__((visibility("default"))) void FreeEngine(EngineCore* core) {
    auto& cores = liveCores.cores;
    auto found = std::find(cores.begin(), cores.end(), core);
    if (found == cores.end()) return;
    if ((*found)->running()) {
        ENGINE_LOG(kLogError, "FreeEngine called from inside run: ignored, the core is still running");
        return;
    }
    delete *found;
    cores.erase(found);
}

// For tests only, never the game: the core's loop runs by the given clocks from its next run on,
// or by the real ones again with null.
extern "C" __attribute__((visibility("default"))) void EngineUseClock(EngineCore* core, const TEngineClock* clock) {
    auto& cores = liveCores.cores;
    auto found = std::find(cores.begin(), cores.end(), core);
    if (found == cores.end()) return;
    (*found)->useClock(clock != nullptr ? *clock : TEngineClock::real());
}
