#include "audio/FfmpegPlugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string programFolder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    std::string folder(path, static_cast<size_t>(length));
    return folder.substr(0, folder.rfind('/') + 1);
}

// Only ever next to the program: the game's own folder, or, for the test and benchmark
// programs of a build tree (build/tests/, build/bench/), the game's folder beside them
// (build/bin/). Never a search path, never the current directory.
TOpenFfmpegDecoder load() {
    const std::string folder = programFolder();
    std::string tried;
    for (const std::string& candidate : {folder + kFfmpegPluginFile, folder + "../bin/" + kFfmpegPluginFile}) {
        if (access(candidate.c_str(), F_OK) != 0) continue;
        void* plugin = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (plugin == nullptr) {
            std::fprintf(stderr, "audio: cannot load %s (%s); MP4, WMA and the like will not open\n",
                         candidate.c_str(), dlerror());
            return nullptr;
        }
        // Loaded for good: decoders made by it may live until the process ends.
        auto open = reinterpret_cast<TOpenFfmpegDecoder>(dlsym(plugin, kFfmpegPluginEntry));
        if (open == nullptr) std::fprintf(stderr, "audio: %s is not our FFmpeg plugin\n", candidate.c_str());
        return open;
    }
    std::fprintf(stderr, "audio: %s%s is missing; MP4, WMA and the like will not open\n", folder.c_str(),
                 kFfmpegPluginFile);
    return nullptr;
}

}  // namespace

std::unique_ptr<CDecoder> openFfmpegDecoder(std::unique_ptr<CByteSource> source) {
    static const TOpenFfmpegDecoder open = load();
    if (open == nullptr) return nullptr;
    return std::unique_ptr<CDecoder>(open(source.release()));
}
