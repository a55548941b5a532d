/*
 * Loads the engine library once per process, keeps it and its two exports in a function-local
 * static, and creates cores through it. unloadEngine destroys a core through the same library and
 * may release it, so a later loadEngine loads it afresh.
 */
#include "game/EngineLoader.h"

#include "platform/DynamicLibrary.h"

namespace {

struct LoaderState {
    LibraryHandle library = nullptr;
    CreateEngineFunction createEngine = nullptr;
    FreeEngineFunction freeEngine = nullptr;
};

LoaderState& loader() {
    static LoaderState state;
    return state;
}

// Resetting the whole state, not only the handle, makes the next loadEngine look up both exports
// again.
void forgetLibrary(LoaderState& state) {
    platformFreeLibrary(state.library);
    state = LoaderState{};
}

}  // namespace

uint32_t loadEngine(const char* libraryPath, EngineCore** core, uint32_t flags) {
    LoaderState& state = loader();
    if (state.library == nullptr) {
        *core = nullptr;
        state.library = platformLoadLibrary(libraryPath);
        if (state.library == nullptr) return 0;
        if (state.createEngine == nullptr && state.freeEngine == nullptr) {
            state.createEngine =
                reinterpret_cast<CreateEngineFunction>(platformFindSymbol(state.library, "CreateEngine"));
            state.freeEngine = reinterpret_cast<FreeEngineFunction>(platformFindSymbol(state.library, "FreeEngine"));
            // A library lacking either export is released and the load fails.
            if (state.createEngine == nullptr || state.freeEngine == nullptr) {
                forgetLibrary(state);
                return 0;
            }
        }
    }
    if (state.createEngine == nullptr) return 0;
    return state.createEngine(core, flags, 1);
}

bool unloadEngine(EngineCore* core, bool releaseLibrary) {
    LoaderState& state = loader();
    // The core is freed before the library is released, so FreeEngine's code is still loaded when
    // it runs.
    if (core != nullptr && state.freeEngine != nullptr) state.freeEngine(core);
    if (releaseLibrary && state.library != nullptr) forgetLibrary(state);
    return true;
}
