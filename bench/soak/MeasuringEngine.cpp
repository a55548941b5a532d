// The soak's engine: loaded by the game as engine/libVoxlane.so, it loads the real engine and
// passes every call through unchanged, but times each process tick and each render call and
// reports them to the soak program (its exported soakProcedureDone). The game, the engine and
// the audio library run exactly as in a player's ride.
//
// For the soak's run under load it also holds process ticks back for as long as the soak asks
// (its exported soakTickDelay), before the game sees them: the real engine's loop then finds
// itself behind and runs the ticks it owes, as it does on a busy machine.
#include <dlfcn.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "external/Engine.h"

namespace {

using Clock = std::chrono::steady_clock;
using Report = void (*)(uint32_t kind, void* parameter, double startSeconds, double spentSeconds);
using Delay = double (*)();  // seconds to hold the coming process tick back

struct TTimed {
    EngineProcedure procedure;
    void* parameter;
    uint32_t kind;
};

void* realLibrary = nullptr;
Report report = nullptr;
Delay delay = nullptr;

double seconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

void timed(void* parameter) {
    const TTimed& t = *static_cast<TTimed*>(parameter);
    // The hold-up is not the tick's own cost: the tick is timed from when it really starts.
    if (t.kind == kEngineProcProcess && delay != nullptr) {
        const double late = delay();
        if (late > 0) std::this_thread::sleep_for(std::chrono::duration<double>(late));
    }
    const auto start = Clock::now();
    t.procedure(t.parameter);
    const auto end = Clock::now();
    if (report != nullptr) report(t.kind, t.parameter, seconds(start), std::chrono::duration<double>(end - start).count());
}

class CMeasuringCore final : public EngineCore {
public:
    explicit CMeasuringCore(EngineCore* real) : real(real) {}
    bool initialise(uint32_t flags, const char* caption, const EngineWindowParams* params, uint32_t processIntervalMs,
                    uint32_t frameIntervalMs) override {
        return real->initialise(flags, caption, params, processIntervalMs, frameIntervalMs);
    }
    bool run() override { return real->run(); }
    bool quit() override { return real->quit(); }
    bool addProcedure(uint32_t kind, EngineProcedure procedure, void* parameter) override {
        if ((kind != kEngineProcProcess && kind != kEngineProcRender) || procedure == nullptr)
            return real->addProcedure(kind, procedure, parameter);
        timedProcedures.push_back(std::make_unique<TTimed>(TTimed{procedure, parameter, kind}));
        return real->addProcedure(kind, &timed, timedProcedures.back().get());
    }
    bool getSubsystem(uint32_t kind, EngineSubsystem** out) override { return real->getSubsystem(kind, out); }
    bool getWindowParams(EngineWindowParams* out) override { return real->getWindowParams(out); }
    bool getWindowHandle(void** out) override { return real->getWindowHandle(out); }
    bool configureCore(uint32_t flags) override { return real->configureCore(flags); }
    bool log(const char* text, uint32_t severity, const char* sourceFile, uint32_t line) override {
        return real->log(text, severity, sourceFile, line);
    }

    EngineCore* real;

private:
    std::vector<std::unique_ptr<TTimed>> timedProcedures;
};

std::vector<std::unique_ptr<CMeasuringCore>> cores;

// The game releases this library after the ride without FreeEngine; the real engine goes with it.
__attribute__((destructor)) void releaseRealEngine() {
    if (realLibrary != nullptr) dlclose(realLibrary);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t CreateEngine(EngineCore** core, uint32_t flags,
                                                                        uint32_t version) {
    if (core == nullptr) return 0;
    if (realLibrary == nullptr) realLibrary = dlopen(VOXLANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (realLibrary == nullptr) return 0;
    report = reinterpret_cast<Report>(dlsym(RTLD_DEFAULT, "soakProcedureDone"));
    delay = reinterpret_cast<Delay>(dlsym(RTLD_DEFAULT, "soakTickDelay"));
    auto create = reinterpret_cast<CreateEngineFunction>(dlsym(realLibrary, "CreateEngine"));
    EngineCore* real = nullptr;
    const uint32_t result = create != nullptr ? create(&real, flags, version) : 0;
    if ((result & 0xff) == 0 || real == nullptr) return result;
    cores.push_back(std::make_unique<CMeasuringCore>(real));
    *core = cores.back().get();
    return result;
}

extern "C" __attribute__((visibility("default"))) void FreeEngine(EngineCore* core) {
    for (auto it = cores.begin(); it != cores.end(); ++it) {
        if (it->get() != core) continue;
        auto free = reinterpret_cast<FreeEngineFunction>(dlsym(realLibrary, "FreeEngine"));
        if (free != nullptr) free((*it)->real);
        cores.erase(it);
        return;
    }
}
