/*
 * Runs the game loop around registered procedures. initialise clamps the two intervals and opens
 * the window. run draws a loading frame and calls the init procedures, then on each pass asks a
 * CAwayWatch whether the machine slept or the process was stopped, pumps events, runs every
 * process tick owed and draws a frame when one is due. On quit, run calls the free procedures and
 * shuts everything down, so the next run needs a fresh initialise. showProgress lets a long load
 * draw frames and reports a cancel when the window was closed or a stop press came since the
 * previous call.
 */
#include "engine/Core.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/Log.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kDefaultProcessIntervalMs = 33;
// Both intervals are capped at one second. A frame interval of 0 is kept, so a frame is drawn on
// every pass.
constexpr uint32_t kMaxIntervalMs = 1000;
// The first frames may take long once (the driver compiles, textures settle): not counted.
constexpr int kFramesBeforeAwayCounts = 3;
// Passes held back by a busy machine are logged, but only so many in a run.
constexpr int kHeldBackLinesLogged = 100;

// Only differences of these values reach CAwayWatch, so the steady clock's epoch cancels out.
double secondsOf(Clock::time_point point) { return std::chrono::duration<double>(point.time_since_epoch()).count(); }

// Seconds on the clock that also runs while the machine is suspended, which the monotonic
// clock the ticks follow does not.
double bootSeconds() {
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    // For example, 12 s and 500000000 ns give 12.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void sleepUntil(Clock::time_point when) { std::this_thread::sleep_until(when); }

const char* procedureName(uint32_t kind) {
    static const char* const names[] = {"process", "render", "init", "free"};
    // Kinds 0 to 3 take these names in order; any other kind reads as unknown.
    return kind < 4 ? names[kind] : "unknown";
}

}  // namespace

// run reads time only through these three calls on clock, so another TEngineClock can replace all
// of them together.
TEngineClock TEngineClock::real() { return {&Clock::now, &::sleepUntil, &::bootSeconds}; }

CEngineCore::~CEngineCore() { shutDown(); }

bool CEngineCore::initialise(uint32_t /*flags*/, const char* caption, const EngineWindowParams* params,
                             uint32_t processInterval, uint32_t frameInterval) {
    // A second initialise is refused while running or while the window is open. Null params keep
    // EngineWindowParams' defaults.
    if (insideRun || window.isOpen()) {
        ENGINE_LOG(kLogWarning, "initialise: the window is already open");
        return false;
    }
    EngineWindowParams requested;
    if (params != nullptr) requested = *params;
    // For example, 0 gives 33 ms and 5000 gives 1000 ms.
    processIntervalMs = processInterval == 0 ? kDefaultProcessIntervalMs : std::min(processInterval, kMaxIntervalMs);
    frameIntervalMs = std::min(frameInterval, kMaxIntervalMs);
    input.reset();
    return window.open(caption != nullptr ? caption : "", requested);
}

bool CEngineCore::run() {
    if (insideRun) {
        ENGINE_LOG(kLogWarning, "run: already running");
        return false;
    }
    if (!window.isOpen()) {
        ENGINE_LOG(kLogError, "run: there is no game window, so nothing runs");
        return false;
    }
    insideRun = true;
    quitRequested = false;
    pauseAsked = false;
    closedSinceProgress = false;
    // The stop-press count is taken as a baseline, so presses made before run do not read as a
    // cancel at the first showProgress.
    stopsAtProgress = input.stopPresses();
    input.openControllers();

    // The loading frame is on screen before the init procedures, which may take long.
    window.refreshSize();
    render.drawLoadingFrame(window.width(), window.height());
    window.swap();

    callProcedures(kEngineProcInit);

    const Clock::duration tick = std::chrono::milliseconds(processIntervalMs);
    const Clock::duration frameGap = std::chrono::milliseconds(frameIntervalMs);
    // nextTick and nextFrame start at now, so the first pass runs one tick and draws one frame.
    Clock::time_point nextTick = clock.now();
    Clock::time_point nextFrame = nextTick;
    CAwayWatch awayWatch;
    int framesDrawn = 0;
    int heldBackLogged = 0;
    while (!quitRequested) {
        // The monotonic clock is read on both sides of the boot clock, as CAwayWatch::pass
        // expects; its first pass only records the readings.
        const double monoBefore = secondsOf(clock.now());
        const double boot = clock.bootSeconds();
        const TAwayVerdict verdict = awayWatch.pass(monoBefore, boot, secondsOf(clock.now()));
        // Verdicts from before the third frame are dropped, but the watch still takes each reading
        // as its baseline.
        if (framesDrawn >= kFramesBeforeAwayCounts) noteAway(verdict, heldBackLogged);
        pumpEvents();
        if (quitRequested) break;

        Clock::time_point now = clock.now();
        // A pause from focus loss or an away verdict waits until a tick is due, and it goes in
        // before the catch-up ticks. Focus regained before then clears it, so no pause follows.
        if (pauseAsked && now >= nextTick) {
            input.tapPause();
            pauseAsked = false;
        }
        // Every tick owed runs, in order, before the next frame: a tick stands for a slice of
        // the song, so one dropped would make the ride depend on how busy the machine was. A
        // tick costs a small part of its interval, so catching up never falls further behind;
        // only frames are skipped when late.
        while (now >= nextTick && !quitRequested) {
            // For example, with 33 ms ticks and now 100 ms past nextTick, four ticks run, due at
            // 0, 33, 66 and 99 ms, which leaves nextTick 32 ms ahead. After a suspend the
            // monotonic clock owes nothing for the sleep.
            callProcedures(kEngineProcProcess);
            input.tickDone();
            nextTick += tick;
        }
        if (quitRequested) break;

        if (now >= nextFrame) {
            // The next frame is counted from now, not from the missed time, so late frames are
            // dropped rather than queued. A pass that draws does not sleep.
            nextFrame = now + frameGap;
            renderFrame();
            ++framesDrawn;
        } else {
            clock.sleepUntil(std::min(nextTick, nextFrame));
        }
    }

    callProcedures(kEngineProcFree);
    // shutDown closes the window, so a later run refuses until initialise opens it again.
    shutDown();
    // Lines given before a run show on its first frame; the next run starts with none of these.
    render.setProgressLines(nullptr);
    insideRun = false;
    return true;
}

void CEngineCore::noteAway(const TAwayVerdict& verdict, int& heldBackLogged) {
    switch (verdict.away) {
        case EAway::suspended:
            ENGINE_LOG(kLogInfo, "The machine slept for %.1f s: pausing", verdict.seconds);
            pauseAsked = true;
            break;
        case EAway::stopped:
            ENGINE_LOG(kLogInfo, "The game did not run for %.1f s (stopped): pausing", verdict.seconds);
            pauseAsked = true;
            break;
        case EAway::heldBack:
            // The counter lives in run, so each run may log up to kHeldBackLinesLogged lines
            // again.
            if (heldBackLogged++ < kHeldBackLinesLogged)
                ENGINE_LOG(kLogInfo, "The game was held back for %.1f s (a busy machine): caught up, not paused",
                           verdict.seconds);
            break;
        case EAway::present: break;
    }
}

void CEngineCore::pumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            // closedSinceProgress lets the next showProgress report the close as a cancel.
            case SDL_QUIT: quitRequested = closedSinceProgress = true; break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) quitRequested = closedSinceProgress = true;
                else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) window.refreshSize();
                else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) pauseAsked = true;
                else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) pauseAsked = false;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: input.keyEvent(event.key); break;
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED:
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
            case SDL_CONTROLLERAXISMOTION: input.controllerEvent(event); break;
            default: break;
        }
    }
}

bool CEngineCore::showProgress(float fraction, bool* cancelRequested) {
    if (cancelRequested != nullptr) *cancelRequested = false;
    if (!window.isOpen()) return false;
    pumpEvents();
    // A cancel is a close, or any change in the stop-press count since the previous call; for
    // example, 4 then, 5 now.
    const bool asked = closedSinceProgress || input.stopPresses() != stopsAtProgress;
    closedSinceProgress = false;
    stopsAtProgress = input.stopPresses();
    if (cancelRequested != nullptr) *cancelRequested = asked;

    window.refreshSize();
    render.drawProgressFrame(window.width(), window.height(), fraction, progressFrames++);
    window.swap();
    return true;
}

bool CEngineProgress::showProgress(float fraction, bool* cancelRequested) {
    return core.showProgress(fraction, cancelRequested);
}

bool CEngineCore::setProgressLines(const char* lines) {
    render.setProgressLines(lines);
    return true;
}

bool CEngineProgress::setProgressLines(const char* lines) { return core.setProgressLines(lines); }

void CEngineCore::renderFrame() {
    window.refreshSize();
    // The text scale follows the window's height before the render procedures draw this frame.
    resources.fitTextTo(window.height());
    render.beginFrame(window.width(), window.height(), window.multisampled());
    callProcedures(kEngineProcRender);
    render.endFrame();
    window.swap();
}

void CEngineCore::callProcedures(uint32_t kind) {
    // By index: a procedure may register another while we walk the list.
    for (size_t i = 0; i < procedures.size(); ++i)
        if (procedures[i].kind == kind) procedures[i].call(procedures[i].parameter);
}

void CEngineCore::shutDown() {
    // Graphics are released only while the window is open. A second call, from the destructor
    // after run, finds it closed.
    if (window.isOpen()) resources.releaseGraphics();
    resources.releaseAudio();
    input.closeControllers();
    window.close();
    input.reset();
}

bool CEngineCore::quit() {
    // The loop checks this flag between ticks, so a quit from a process procedure also stops the
    // remaining owed ticks.
    quitRequested = true;
    return true;
}

bool CEngineCore::addProcedure(uint32_t kind, EngineProcedure procedure, void* parameter) {
    if (kind > kEngineProcFree || procedure == nullptr) {
        ENGINE_LOG(kLogWarning, "addProcedure: kind %u%s is not a procedure the engine runs", kind,
                   procedure == nullptr ? " without a function" : "");
        return false;
    }
    // Only the same kind, function and parameter together count as already registered; the same
    // function with another parameter is added.
    for (const Procedure& known : procedures)
        if (known.kind == kind && known.call == procedure && known.parameter == parameter) {
            // Twice the same would run a tick twice over; once is what was meant.
            ENGINE_LOG(kLogWarning, "addProcedure: this %s procedure is registered already", procedureName(kind));
            return true;
        }
    procedures.push_back({kind, procedure, parameter});
    return true;
}

bool CEngineCore::getSubsystem(uint32_t kind, EngineSubsystem** out) {
    if (out == nullptr) return false;
    switch (kind) {
        case kEngineSubsystemRender: *out = &render; return true;
        case kEngineSubsystemInput: *out = &input; return true;
        case kEngineSubsystemResources: *out = &resources; return true;
        // The mixer is owned by the resources subsystem.
        case kEngineSubsystemMixer: *out = &resources.soundMixer(); return true;
        case kEngineSubsystemProgress: *out = &progress; return true;
        case kEngineSubsystemControls: *out = &controls; return true;
        default:
            *out = nullptr;
            ENGINE_LOG(kLogWarning, "getSubsystem: there is no subsystem %u", kind);
            return false;
    }
}

bool CEngineCore::getWindowParams(EngineWindowParams* out) {
    if (out == nullptr) return false;
    *out = window.params();
    // The params are filled even when the window is closed, but the call then returns false.
    return window.isOpen();
}

bool CEngineCore::getWindowHandle(void** out) {
    if (out == nullptr) return false;
    *out = window.handle();
    return *out != nullptr;
}

bool CEngineCore::configureCore(uint32_t /*flags*/) {
    // No core options exist; the word is accepted so that callers need not know that.
    return true;
}

bool CEngineCore::log(const char* text, uint32_t severity, const char* sourceFile, uint32_t line) {
    // A null text is logged as "(null)".
    logWrite(severity, sourceFile, line, text != nullptr ? text : "(null)");
    return true;
}
