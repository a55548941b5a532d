// The engine core: the window, the loop that calls the game's procedures, and the subsystems.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/Controls.h"
#include "engine/AwayWatch.h"
#include "engine/EngineClock.h"
#include "engine/Input.h"
#include "engine/Progress.h"
#include "engine/Render.h"
#include "engine/ResourceManager.h"
#include "engine/Window.h"
#include "external/Engine.h"

class CEngineCore final : public EngineCore {
public:
    CEngineCore() { controls.countControllersOf(input); }
    ~CEngineCore();
    CEngineCore(const CEngineCore&) = delete;
    CEngineCore& operator=(const CEngineCore&) = delete;

    bool initialise(uint32_t flags, const char* caption, const EngineWindowParams* params,
                    uint32_t processIntervalMs, uint32_t frameIntervalMs) override;
    bool run() override;
    bool quit() override;
    bool addProcedure(uint32_t kind, EngineProcedure procedure, void* parameter) override;
    bool getSubsystem(uint32_t kind, EngineSubsystem** out) override;
    bool getWindowParams(EngineWindowParams* out) override;
    bool getWindowHandle(void** out) override;
    bool configureCore(uint32_t flags) override;
    bool log(const char* text, uint32_t severity, const char* sourceFile, uint32_t line) override;

    bool running() const { return insideRun; }
    // The loop's clocks from the next run on; see EngineClock.h.
    void useClock(TEngineClock replacement) { clock = std::move(replacement); }
    // What EngineProgress::showProgress does: a progress frame, the events, the stop request.
    bool showProgress(float fraction, bool* cancelRequested);
    // What EngineProgress::setProgressLines does; a run starts without lines.
    bool setProgressLines(const char* lines);

private:
    struct Procedure {
        uint32_t kind;
        EngineProcedure call;
        void* parameter;
    };
    void callProcedures(uint32_t kind);
    void pumpEvents();
    // Asks the next tick to pause when the player was away (see AwayWatch.h); logs a pass a
    // busy machine held back.
    void noteAway(const TAwayVerdict& verdict, int& heldBackLogged);
    void renderFrame();
    void shutDown();

    CEngineWindow window;
    // Before the input, which reads it. Per core, across its runs: the game binds before run.
    CEngineControls controls;
    CEngineInput input {controls};
    CEngineRender render;
    CEngineResourceManager resources;
    CEngineProgress progress {*this};
    std::vector<Procedure> procedures;
    TEngineClock clock = TEngineClock::real();
    uint32_t processIntervalMs = 33;
    uint32_t frameIntervalMs = 0;
    bool insideRun = false;
    bool quitRequested = false;
    // Since the previous progress frame: the window was closed; the stop presses seen then.
    bool closedSinceProgress = false;
    uint32_t stopsAtProgress = 0;
    uint32_t progressFrames = 0;  // moves the marker of a progress without a known end
    // The player is away (the window lost the focus, the process was stopped for 3 s or more,
    // or the machine slept): the next tick is told to pause. Withdrawn if the focus comes back before it.
    bool pauseAsked = false;
};
