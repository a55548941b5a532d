// A decoder turns one source into 16-bit interleaved frames at the source's own rate and
// channel count. Streams and modules both end up here, so channels never care which it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/ByteSource.h"

class CDecoder {
public:
    virtual ~CDecoder() = default;
    // Frames written to out (room for frames × channels() samples); 0 once the data is over.
    virtual int64_t read(int16_t* out, int64_t frames) = 0;
    // Back to the first frame; false if the source cannot go back.
    virtual bool rewind() = 0;
    int rate() const { return sampleRate; }
    int channels() const { return channelCount; }
    // Frames the source says it holds, known before decoding (an estimate for some formats);
    // 0 when it does not say.
    int64_t lengthFrames() const { return knownLength; }

protected:
    int sampleRate = 0;
    int channelCount = 0;
    int64_t knownLength = 0;
};

// Sample streams, at most two channels wide (more are mixed down to stereo): libsndfile for
// WAV, AIFF, FLAC, Ogg Vorbis, Opus and friends, libmpg123 for MPEG audio, FFmpeg for the
// rest. Null (and the source released) when the bytes are not a stream we can decode, and
// for anything libopenmpt loads as a tracker module; then, given why, it says why in words a
// player can read ("no sound format recognised in it").
std::unique_ptr<CDecoder> openStreamDecoder(std::unique_ptr<CByteSource> source, std::string* why = nullptr);
// Tracker modules through libopenmpt, rendered at rate Hz in stereo. ramp selects smooth volume
// changes. Null when the bytes are not a module (and why, given, says so).
std::unique_ptr<CDecoder> openModuleDecoder(std::unique_ptr<CByteSource> source, int rate, bool ramp,
                                            std::string* why = nullptr);

// Whether libopenmpt loads the bytes as a module (the source is left at its start).
bool isTrackerModule(CByteSource& source);
// FFmpeg's libraries, for the containers and codecs listed in FfmpegDecoder.cpp, through the
// plugin (FfmpegPlugin.h); null when the plugin is missing or FFmpeg cannot decode the bytes,
// and why, given, says which (the container or codec, the channels, FFmpeg's own error).
std::unique_ptr<CDecoder> openFfmpegDecoder(std::unique_ptr<CByteSource> source, std::string* why = nullptr);
