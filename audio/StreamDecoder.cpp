#include <mpg123.h>
#include <sndfile.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "audio/Decoder.h"
#include "audio/MpegFrames.h"
#include "audio/SampleConversion.h"
#include "audio/Tags.h"

namespace {

// ---- libsndfile: everything with a container header it recognises --------------------------

sf_count_t sfLength(void* user) { return static_cast<CByteSource*>(user)->size(); }
sf_count_t sfSeek(sf_count_t offset, int whence, void* user) {
    return static_cast<CByteSource*>(user)->seek(offset, whence);
}
sf_count_t sfRead(void* buffer, sf_count_t count, void* user) {
    int64_t got = static_cast<CByteSource*>(user)->read(buffer, count);
    return got < 0 ? 0 : got;
}
sf_count_t sfWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t sfTell(void* user) { return static_cast<CByteSource*>(user)->tell(); }

class CSndfileDecoder final : public CDecoder {
public:
    CSndfileDecoder(std::unique_ptr<CByteSource> source, SNDFILE* file, const SF_INFO& info)
        : source(std::move(source)), file(file) {
        sampleRate = info.samplerate;
        channelCount = info.channels;
        // Streams it cannot count up front (a pipe, some Ogg files) say SF_COUNT_MAX.
        if (info.frames > 0 && info.frames < SF_COUNT_MAX) knownLength = info.frames;
    }
    ~CSndfileDecoder() override { sf_close(file); }

    // Read as float and converted here: libsndfile's own float-to-short path does not scale
    // float and double data (a full-scale wave comes out as 0 and ±1), and integer data comes
    // back bit for bit this way.
    int64_t read(int16_t* out, int64_t frames) override {
        if (ended) return 0;
        const size_t wanted = static_cast<size_t>(frames) * static_cast<size_t>(channelCount);
        if (samples.size() < wanted) samples.resize(wanted);
        sf_count_t got = sf_readf_float(file, samples.data(), frames);
        if (got <= 0) {
            ended = true;
            return 0;
        }
        floatsToShorts(samples.data(), out, got * channelCount);
        return got;
    }
    bool rewind() override {
        ended = sf_seek(file, 0, SEEK_SET) != 0;
        return !ended;
    }

private:
    std::unique_ptr<CByteSource> source;
    SNDFILE* file;
    std::vector<float> samples;
    bool ended = false;
};

// ---- libmpg123: MPEG audio, which Debian 12's libsndfile does not read reliably -------------

mpg123_ssize_t mpgRead(void* user, void* buffer, size_t count) {
    return static_cast<CByteSource*>(user)->read(buffer, static_cast<int64_t>(count));
}
off_t mpgSeek(void* user, off_t offset, int whence) {
    return static_cast<CByteSource*>(user)->seek(offset, whence);
}

// A run of this many well-formed frames of one format proves MPEG audio; a text file or random
// bytes never get that far, even when the parser stumbles on something that looks like a header.
constexpr int kFramesToTrust = 4;

class CMpg123Decoder final : public CDecoder {
public:
    CMpg123Decoder(std::unique_ptr<CByteSource> source, mpg123_handle* handle, int rate, int channels)
        : source(std::move(source)), handle(handle) {
        sampleRate = rate;
        channelCount = channels;
        // From the Xing/Info header when there is one, else from the size of the frames (tags
        // are not in the source) and the first frames' bit rate; libmpg123 scans the whole file
        // only when asked to, and we don't.
        const off_t length = mpg123_length(handle);
        if (length > 0) knownLength = length;
    }
    ~CMpg123Decoder() override { mpg123_delete(handle); }

    int64_t read(int16_t* out, int64_t frames) override {
        if (ended) return 0;
        const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(channelCount);
        auto* bytes = reinterpret_cast<unsigned char*>(out);
        size_t wanted = static_cast<size_t>(frames) * frameBytes;
        size_t filled = 0;
        // A few empty turns are normal (headers, tags); many in a row mean the rest is junk.
        for (int idle = 0; filled < wanted && idle < 64;) {
            size_t done = 0;
            int result = mpg123_read(handle, bytes + filled, wanted - filled, &done);
            filled += done;
            idle = done == 0 ? idle + 1 : 0;
            if (result == MPG123_OK) continue;
            if (result == MPG123_NEW_FORMAT && formatUnchanged()) continue;
            // The end, a cut-off file, or a change of format in the middle: the data we trust ends here.
            ended = true;
            break;
        }
        if (filled < wanted && !ended) ended = true;
        return static_cast<int64_t>(filled / frameBytes);
    }

    bool rewind() override {
        ended = mpg123_seek(handle, 0, SEEK_SET) < 0;
        return !ended;
    }

private:
    bool formatUnchanged() {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK && rate == sampleRate &&
               channels == channelCount && encoding == MPG123_ENC_SIGNED_16;
    }

    std::unique_ptr<CByteSource> source;
    mpg123_handle* handle;
    bool ended = false;
};

std::unique_ptr<CDecoder> openSndfile(std::unique_ptr<CByteSource>& source) {
    SF_VIRTUAL_IO io{sfLength, sfSeek, sfRead, sfWrite, sfTell};
    SF_INFO info{};
    source->seek(0, SEEK_SET);
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, source.get());
    if (file == nullptr) return nullptr;
    // More than two channels go to FFmpeg, which knows where each format puts its centre and
    // surrounds; libsndfile hands them over in the file's own order without saying which is which.
    bool usable = info.channels >= 1 && info.channels <= 2 && info.samplerate >= 1000 &&
                  info.samplerate <= 768000 && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
    if (!usable) {
        sf_close(file);
        return nullptr;
    }
    return std::make_unique<CSndfileDecoder>(std::move(source), file, info);
}

bool looksLikeMpegAudio(mpg123_handle* handle, long& rate, int& channels) {
    int encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) return false;
    for (int frame = 0; frame < kFramesToTrust; ++frame) {
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        int result = mpg123_decode_frame(handle, &number, &audio, &bytes);
        if (result == MPG123_DONE) return frame > 0;  // a genuine but very short file
        if (result != MPG123_OK) return false;
        long frameRate = 0;
        int frameChannels = 0;
        if (mpg123_getformat(handle, &frameRate, &frameChannels, &encoding) != MPG123_OK || frameRate != rate ||
            frameChannels != channels)
            return false;
    }
    return true;
}

// start: where findMpegAudioStart found the first frame.
std::unique_ptr<CDecoder> openMpg123(std::unique_ptr<CByteSource> file, int64_t start) {
    // libmpg123 sees the frames and nothing else. Without a Xing/Info header it estimates the
    // length from the size of what it reads, so a 5 MB cover picture in front would count as
    // five minutes of music (and, being skipped anyway, the tags change nothing it decodes).
    const int64_t end = trailingTagsStart(*file, start);
    auto source = openSliceSource(std::move(file), start, end - start);
    if (!source) return nullptr;

    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });

    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (handle == nullptr) return nullptr;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_FRANKENSTEIN, 0.0);
    // Native rate and channel count, 16-bit: what positions count and what the FFT expects.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    source->seek(0, SEEK_SET);
    long rate = 0;
    int channels = 0;
    bool ok = mpg123_replace_reader_handle(handle, mpgRead, mpgSeek, nullptr) == MPG123_OK &&
              mpg123_open_handle(handle, source.get()) == MPG123_OK && looksLikeMpegAudio(handle, rate, channels) &&
              mpg123_seek(handle, 0, SEEK_SET) == 0;
    if (!ok) {
        mpg123_delete(handle);
        return nullptr;
    }
    return std::make_unique<CMpg123Decoder>(std::move(source), handle, static_cast<int>(rate), channels);
}

}  // namespace

std::unique_ptr<CDecoder> openStreamDecoder(std::unique_ptr<CByteSource> source, std::string* why) {
    auto refuse = [why](const char* reason) -> std::unique_ptr<CDecoder> {
        if (why != nullptr) *why = reason;
        return nullptr;
    };
    if (!source) return refuse("it could not be read");
    if (source->size() == 0) return refuse("the file is empty");
    // libsndfile first: it only answers to a real container header, whereas an MPEG parser can
    // find frame headers inside the PCM data of a WAV file.
    if (auto decoder = openSndfile(source)) return decoder;
    // Module samples are raw PCM and full of frame syncs: a module is played as a module.
    if (isTrackerModule(*source)) return refuse("it is a tracker module, which plays as a module and not as a stream");
    if (const int64_t start = findMpegAudioStart(*source); start >= 0) {
        auto decoder = openMpg123(std::move(source), start);
        return decoder ? std::move(decoder) : refuse("its MPEG audio frames could not be decoded");
    }
    return openFfmpegDecoder(std::move(source), why);
}
