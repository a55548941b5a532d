#include "audio/FfmpegLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

// The sonames of the versions whose headers we compiled against: another major version may
// lay out its structures differently, so it is not one we may use.
#define SONORAIL_SONAME(library, major) "lib" #library ".so." AV_STRINGIFY(major)

const TFfmpeg* load() {
    // Dependencies first; each handle stays open for good.
    void* avutil = dlopen(SONORAIL_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* swresample = dlopen(SONORAIL_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* avcodec = dlopen(SONORAIL_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* avformat = dlopen(SONORAIL_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    if (avutil == nullptr || swresample == nullptr || avcodec == nullptr || avformat == nullptr) {
        std::fprintf(stderr, "audio: FFmpeg's libraries are not available (%s); MP4, WMA and the like will not open\n",
                     dlerror());
        return nullptr;
    }
    auto* functions = new TFfmpeg;
    bool complete = true;
#define SONORAIL_FFMPEG_LOOKUP(library, name)                                          \
    functions->name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));      \
    complete = complete && functions->name != nullptr;
    SONORAIL_FFMPEG_FUNCTIONS(SONORAIL_FFMPEG_LOOKUP)
#undef SONORAIL_FFMPEG_LOOKUP
    if (!complete) {
        std::fprintf(stderr, "audio: FFmpeg's libraries lack functions we need; MP4, WMA and the like will not open\n");
        delete functions;
        return nullptr;
    }
    // Broken files are an everyday input here; the caller reports them, FFmpeg need not.
    functions->av_log_set_level(AV_LOG_QUIET);
    return functions;
}

}  // namespace

const TFfmpeg* ffmpeg() {
    static const TFfmpeg* loaded = load();
    return loaded;
}
