#include "platform/EndRequest.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Lock-free, so a handler may store it whatever it interrupted.
std::atomic<bool> endRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<int> wakeDescriptor{-1};

void onEndSignal(int /*signal*/) {
    const int savedErrno = errno;  // the interrupted code may be about to read it
    platformRequestEnd();
    const int fd = wakeDescriptor.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up; nothing more is needed then.
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

bool platformCatchEndSignals(int wakeFd) {
    wakeDescriptor.store(wakeFd);
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    // Restarted calls: a read or a wait in Qt, SDL or a driver that the signal interrupts goes
    // on as if nothing happened, rather than failing with EINTR somewhere unprepared for it.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        if (sigaction(signal, &action, nullptr) != 0) return false;
    return true;
}

bool platformEndRequested() { return endRequested.load(std::memory_order_relaxed); }

void platformRequestEnd() { endRequested.store(true, std::memory_order_relaxed); }

void platformForgetEndRequest() { endRequested.store(false, std::memory_order_relaxed); }
