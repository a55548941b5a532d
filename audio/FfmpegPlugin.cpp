/*
 * Opens a decoder through the FFmpeg plugin, whose entry is looked up once per process, and
 * reports why when none is made.
 */
#include "audio/FfmpegPlugin.h"

#include "audio/Plugin.h"

std::unique_ptr<CDecoder> openFfmpegDecoder(std::unique_ptr<CByteSource> source, std::string* why) {
    // Static, so every later call can still report the text given to the one lookup.
    static std::string unloaded;
    static const auto open = reinterpret_cast<TOpenFfmpegDecoder>(
        pluginEntry(kFfmpegPluginFile, kFfmpegPluginEntry, "MP4, WMA and the like will not open", &unloaded));
    if (open == nullptr) {
        if (why != nullptr) *why = unloaded;
        return nullptr;
    }
    char reason[512] = {};
    // The source is released because the plugin owns it whether or not it succeeds.
    std::unique_ptr<CDecoder> decoder(open(source.release(), reason, sizeof reason));
    if (!decoder && why != nullptr) *why = reason;
    return decoder;
}
