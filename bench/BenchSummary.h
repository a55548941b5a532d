// One row of the table `make bench` ends with: scripts/run-benchmarks.sh collects these lines
// from every benchmark's output and prints them together, in its own order.
#pragma once

#include <cstdarg>
#include <cstdio>

// `what` names the row (the script knows the rows by these names); figure and goal are what a
// reader sees; met says whether the figure reaches the goal.
inline void benchSummary(const char* what, bool met, const char* goal, const char* figureFormat, ...) {
    char figure[256];
    va_list args;
    va_start(args, figureFormat);
    std::vsnprintf(figure, sizeof figure, figureFormat, args);
    va_end(args);
    std::printf("SUMMARY %s|%s|%s|%s\n", what, figure, goal, met ? "yes" : "NO");
    std::fflush(stdout);
}
