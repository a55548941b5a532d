/*
 * Finds calls in the shared log by prefix or by exact line, and hands out the one process-wide
 * record through a function-local static that is built on first use.
 */
#include "tests/fakes/EngineRecord.h"

#include <algorithm>

std::vector<std::string> EngineRecord::starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
    return found;
}

size_t EngineRecord::count(const std::string& line) const {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), line));
}

EngineRecord& engineRecord() {
    static EngineRecord record;
    return record;
}
