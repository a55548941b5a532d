#include "audio/FfmpegPlugin.h"

#include "audio/Plugin.h"

std::unique_ptr<CDecoder> openFfmpegDecoder(std::unique_ptr<CByteSource> source) {
    static const auto open = reinterpret_cast<TOpenFfmpegDecoder>(
        pluginEntry(kFfmpegPluginFile, kFfmpegPluginEntry, "MP4, WMA and the like will not open"));
    if (open == nullptr) return nullptr;
    return std::unique_ptr<CDecoder>(open(source.release()));
}
