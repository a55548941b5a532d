// A busy machine for the benchmarks that ride under load: processes that keep cores busy, a
// helper that stops a ride now and then as an overloaded machine or a busy host does, and the
// load average to report beside the figures.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

inline double loadAverage() {
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = 0;
        std::fclose(file);
    }
    return load;
}

// count processes that spin until stopBusy (or the bench's end) kills them.
inline std::vector<pid_t> startBusy(int count) {
    std::vector<pid_t> busy;
    const pid_t parent = getpid();
    for (int i = 0; i < count; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the bench
            if (getppid() != parent) _exit(0);
            volatile unsigned long spin = 0;
            for (;;) spin = spin + 1;
        }
        if (child > 0) busy.push_back(child);
    }
    return busy;
}

inline void stopBusy(const std::vector<pid_t>& busy) {
    for (const pid_t child : busy) kill(child, SIGKILL);
    for (const pid_t child : busy) waitpid(child, nullptr, 0);
}

inline timespec timespecOf(double seconds) {
    timespec made {};
    made.tv_sec = static_cast<time_t>(seconds);
    made.tv_nsec = static_cast<long>((seconds - static_cast<double>(made.tv_sec)) * 1e9);
    return made;
}

// A helper process that, for each (seconds of running, seconds held) of the plan in turn, lets
// the ride run and then stops it (SIGSTOP, SIGCONT). Only async-signal-safe calls after the fork.
inline pid_t holdBack(pid_t ride, const std::vector<std::pair<double, double>>& plan) {
    std::vector<std::pair<timespec, timespec>> times;
    for (const auto& [running, held] : plan) times.emplace_back(timespecOf(running), timespecOf(held));
    const pid_t holder = fork();
    if (holder == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (const auto& [running, held] : times) {
            nanosleep(&running, nullptr);
            if (kill(ride, SIGSTOP) != 0) _exit(0);
            nanosleep(&held, nullptr);
            kill(ride, SIGCONT);
        }
        _exit(0);
    }
    return holder;
}
