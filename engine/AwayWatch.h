// Whether the player was away or the machine was only busy, told from two clocks read at every
// pass of the loop: the monotonic clock, which stands still while the machine is suspended, and
// the boot clock, which goes on. A suspend shows as the boot clock running ahead of the monotonic
// one, by its length; a stopped process (SIGSTOP, a debugger) as a long gap on both. A busy
// machine holds a pass back too, but for well under the time it takes to stop a program and
// come back to it, and the loop catches up with the ticks owed, so that is no reason to pause.
#pragma once

enum class EAway {
    present,    // an ordinary pass
    heldBack,   // the pass took a second or more, on both clocks: a busy machine; caught up
    stopped,    // the pass took kStoppedSeconds or more on both clocks: the process was stopped
    suspended,  // the boot clock ran ahead of the monotonic one: the machine slept
};

struct TAwayVerdict {
    EAway away = EAway::present;
    double seconds = 0;  // the suspend's length, or the pass's
};

class CAwayWatch {
public:
    static constexpr double kHeldBackSeconds = 1.0;
    static constexpr double kStoppedSeconds = 3.0;
    // The boot clock's lead over the monotonic one is known to within the time between the
    // monotonic readings on either side of it, so this only has to clear rounding: any real
    // suspend is longer.
    static constexpr double kSuspendSeconds = 0.1;

    // monoBefore and monoAfter: the monotonic clock read just before and just after boot.
    TAwayVerdict pass(double monoBefore, double boot, double monoAfter) {
        const Reading now{monoBefore, boot, monoAfter};
        if (!started) {
            started = true;
            last = now;
            return {};
        }
        // The lead at its least now against its most then, so a thread pre-empted between two
        // readings never looks like a suspend.
        const double slept = (now.boot - now.monoAfter) - (last.boot - last.monoBefore);
        const double gap = now.monoBefore - last.monoBefore;
        last = now;
        if (slept > kSuspendSeconds) return {EAway::suspended, slept};
        if (gap >= kStoppedSeconds) return {EAway::stopped, gap};
        if (gap >= kHeldBackSeconds) return {EAway::heldBack, gap};
        return {EAway::present, gap};
    }

private:
    struct Reading {
        double monoBefore, boot, monoAfter;
    };
    bool started = false;
    Reading last{};
};
