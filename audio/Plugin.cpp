/*
 * Finds a plugin's entry point by loading the first of two candidate libraries near the running
 * program. Each failure is reported on standard error and, when why is given, copied there.
 */
#include "audio/Plugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Folder of the running program, trailing slash included, read from the /proc/self/exe link; empty
// when the link cannot be read.
std::string programFolder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    std::string folder(path, static_cast<size_t>(length));
    return folder.substr(0, folder.rfind('/') + 1);
}

}  // namespace

void* pluginEntry(const char* file, const char* entry, const char* without, std::string* why) {
    auto missing = [&](const std::string& what) -> void* {
        std::fprintf(stderr, "audio: %s; %s\n", what.c_str(), without);
        if (why != nullptr) *why = what;
        return nullptr;
    };
    const std::string folder = programFolder();
    // A candidate that does not exist is skipped, but one that exists and fails to load ends the
    // search.
    for (const std::string& candidate : {folder + file, folder + "../bin/" + file}) {
        if (access(candidate.c_str(), F_OK) != 0) continue;
        void* plugin = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (plugin == nullptr) return missing("cannot load " + candidate + " (" + dlerror() + ")");
        // Loaded for good: what it makes may live until the process ends.
        void* found = dlsym(plugin, entry);
        if (found == nullptr) return missing(candidate + " is not our plugin");
        return found;
    }
    return missing(folder + file + " is missing");
}
