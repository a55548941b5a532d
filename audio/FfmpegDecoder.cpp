// The last stream opener: FFmpeg's libraries, for the formats the other decoders do not read
// (AAC and ALAC in MP4, WMA, Monkey's Audio, WavPack, Matroska and WebM audio) and for every
// file with more than two channels, since FFmpeg knows each format's channel order and mixes
// it down to stereo. Built as a plugin of its own (see FfmpegPlugin.h).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "audio/FfmpegPlugin.h"
#include "audio/SampleConversion.h"
#include "audio/Tags.h"

namespace {

// Only real containers and framed audio with their own strong signatures. Left out on purpose:
// "mp3" (our frame-chain rule decides on MPEG audio), images, subtitles, and the raw formats
// FFmpeg will guess from a few lucky bytes.
// Raw AC-3 and E-AC-3 count as framed audio like ADTS AAC: FFmpeg's probe wants seven frames in
// a row at the very start before it scores them as high as that.
constexpr std::string_view kTrustedDemuxers[] = {"mov", "asf", "ape", "wv",  "matroska", "ogg", "flac", "wav", "w64",
                                                 "aiff", "caf", "tta", "mpc", "mpc8", "aac", "ac3", "eac3"};
// FFmpeg's own scale: 100 is a certain signature, 50 what a format gets for a sound but
// weaker check (a FLAC header, three ADTS frames in a row).
constexpr int kLeastProbeScore = AVPROBE_SCORE_EXTENSION;
constexpr int kIoBufferBytes = 64 * 1024;
// A file that gives this many undecodable packets in a row has nothing more for us.
constexpr int kBadPacketsInARow = 64;
// The side of the resampler's own mixing matrix (SWR_CH_MAX inside FFmpeg, not in its headers):
// the most channels it mixes, and how much of a matrix handed to swr_build_matrix2 it touches.
constexpr int kResamplerMatrixSide = 64;
constexpr int kLeastRate = 1000;
constexpr int kMostRate = 768000;

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string layoutText(const AVChannelLayout& layout) {
    char text[256] = {};
    if (av_channel_layout_describe(&layout, text, sizeof text) < 0)
        return std::to_string(layout.nb_channels) + " channels";
    return text;
}

// Demuxer names are lists ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm"); the first names it.
std::string_view demuxerName(const AVInputFormat* format) {
    std::string_view name = format->name;
    return name.substr(0, name.find(','));
}

bool trusted(const AVInputFormat* format) {
    const std::string_view name = demuxerName(format);
    for (std::string_view known : kTrustedDemuxers)
        if (name == known) return true;
    return false;
}

int ioRead(void* user, uint8_t* buffer, int size) {
    int64_t got = static_cast<CByteSource*>(user)->read(buffer, size);
    if (got < 0) return AVERROR(EIO);
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t ioSeek(void* user, int64_t offset, int whence) {
    auto* source = static_cast<CByteSource*>(user);
    if (whence & AVSEEK_SIZE) return source->size();
    int64_t position = source->seek(offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(EINVAL) : position;
}

class CFfmpegDecoder final : public CDecoder {
public:
    explicit CFfmpegDecoder(std::unique_ptr<CByteSource> source) : source(std::move(source)) {}
    ~CFfmpegDecoder() override {
        swr_free(&resampler);
        av_channel_layout_uninit(&inputLayout);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // Everything up to the first decoded frame: a file that cannot give one is not opened, and
    // failure() says why.
    bool open() {
        // No container starts with a tag, and FFmpeg probes only the first megabyte: a bigger
        // cover picture in front of raw AAC would leave it nothing to recognise.
        if (const int64_t start = leadingTagsEnd(*source); start > 0 && !keepOnly(start, source->size()))
            return fail("its tags run past its end");
        if (!attachIo()) return fail("out of memory");
        const AVInputFormat* probed = nullptr;
        // No file name: the bytes decide, never the extension.
        int score = av_probe_input_buffer2(io, &probed, "", nullptr, 0, 0);
        if (probed == nullptr || score < kLeastProbeScore) return fail("no sound format recognised in it");
        if (!trusted(probed))
            return fail("FFmpeg reads it as " +
                        std::string(probed->long_name != nullptr ? probed->long_name : probed->name) +
                        ", not a sound format the game plays");
        containerName = demuxerName(probed);
        // Raw AAC has no header that counts its samples, so FFmpeg guesses its length from the
        // size of what it reads, which must then be the frames alone.
        if (containerName == "aac") {
            const int64_t end = trailingTagsStart(*source, 0);
            if (end < source->size() && (!keepOnly(0, end) || !attachIo())) return fail("its tags run past its end");
        }

        format = avformat_alloc_context();
        if (format == nullptr) return fail("out of memory");
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (int result = avformat_open_input(&format, "", probed, nullptr); result < 0)  // frees format
            return fail("FFmpeg could not open its " + containerName + " container (" + errorText(result) + ")");
        if (int result = avformat_find_stream_info(format, nullptr); result < 0)
            return fail("FFmpeg could not read its " + containerName + " container (" + errorText(result) + ")");

        const AVCodec* decoderKind = nullptr;
        streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoderKind, 0);
        if (streamIndex == AVERROR_DECODER_NOT_FOUND) {
            const int any = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
            const AVCodecID id = any >= 0 ? format->streams[any]->codecpar->codec_id : AV_CODEC_ID_NONE;
            return fail("FFmpeg has no decoder for its " + std::string(avcodec_get_name(id)) + " audio");
        }
        if (streamIndex < 0 || decoderKind == nullptr)
            return fail("its " + containerName + " container holds no audio stream");
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != streamIndex) format->streams[i]->discard = AVDISCARD_ALL;
        codecName = decoderKind->name;

        codec = avcodec_alloc_context3(decoderKind);
        if (codec == nullptr) return fail("out of memory");
        if (int result = avcodec_parameters_to_context(codec, format->streams[streamIndex]->codecpar); result < 0)
            return fail("FFmpeg could not set up its " + codecName + " decoder (" + errorText(result) + ")");
        // Decoding runs on the caller's thread (or the device's); no helper threads of FFmpeg's.
        codec->thread_count = 1;
        if (int result = avcodec_open2(codec, decoderKind, nullptr); result < 0)
            return fail("FFmpeg could not open its " + codecName + " decoder (" + errorText(result) + ")");
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (packet == nullptr || frame == nullptr) return fail("out of memory");
        if (!decodeNextFrame())
            return fail("its " + codecName + " audio gave no frame FFmpeg could decode" +
                        (lastError < 0 && lastError != AVERROR_EOF ? " (" + errorText(lastError) + ")" : ""));

        sampleRate = frame->sample_rate;
        inputChannels = frame->ch_layout.nb_channels;
        if (sampleRate < kLeastRate || sampleRate > kMostRate)
            return fail("its sample rate of " + std::to_string(sampleRate) +
                        " Hz is outside the 1 to 768 kHz the game plays");
        if (inputChannels < 1 || inputChannels > kResamplerMatrixSide)
            return fail(std::to_string(inputChannels) + " channels (" + layoutText(frame->ch_layout) +
                        "): the game mixes at most " + std::to_string(kResamplerMatrixSide));
        // Speakers FFmpeg can name fold down to stereo; channels of no known place (no layout,
        // ambisonics, custom orders) become one mean channel, which plays on both sides.
        if (inputChannels <= 2) {
            channelCount = inputChannels;
        } else {
            AVChannelLayout in = usableLayout(frame->ch_layout);
            channelCount = speakerFold(in).empty() ? 1 : 2;
            av_channel_layout_uninit(&in);
        }
        knownLength = lengthFromHeaders();
        if (!buildResampler()) return false;
        return convertFrame() || fail("FFmpeg could not mix its " + layoutText(inputLayout) + " audio");
    }

    const std::string& failure() const { return why; }

    int64_t read(int16_t* out, int64_t frames) override {
        int64_t done = 0;
        while (done < frames) {
            if (head == buffered) {
                if (ended) break;
                if (decodeNextFrame() ? convertFrame() : drainResampler()) continue;
                ended = true;
                break;
            }
            const int64_t take = std::min<int64_t>(frames - done, buffered - head);
            floatsToShorts(converted.data() + head * channelCount, out + done * channelCount, take * channelCount);
            head += take;
            done += take;
        }
        return done;
    }

    bool rewind() override {
        AVStream* stream = format->streams[streamIndex];
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        if (av_seek_frame(format, streamIndex, start, AVSEEK_FLAG_BACKWARD) < 0) return false;
        avcodec_flush_buffers(codec);
        inputEnded = ended = false;
        head = buffered = 0;
        swr_close(resampler);
        return swr_init(resampler) >= 0;
    }

private:
    bool fail(std::string reason) {
        if (why.empty()) why = std::move(reason);
        return false;
    }

    bool attachIo() {
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
        if (buffer == nullptr) return false;
        io = avio_alloc_context(buffer, kIoBufferBytes, 0, source.get(), ioRead, nullptr, ioSeek);
        if (io == nullptr) {
            av_free(buffer);
            return false;
        }
        source->seek(0, SEEK_SET);
        return true;
    }
    // Only bytes from to to of the source from now on; any io over the old one must be attached again.
    bool keepOnly(int64_t from, int64_t to) {
        source = openSliceSource(std::move(source), from, to - from);
        return source != nullptr;
    }

    // Next frame of our stream into frame; false at the end of the data or after a run of
    // undecodable packets (lastError keeps FFmpeg's last complaint).
    bool decodeNextFrame() {
        for (int bad = 0; bad < kBadPacketsInARow;) {
            int result = avcodec_receive_frame(codec, frame);
            if (result == 0) {
                if (frame->nb_samples > 0) return true;
                continue;
            }
            if (result != AVERROR(EAGAIN)) {  // drained, or broken for good
                if (result != AVERROR_EOF) lastError = result;
                return false;
            }
            if (inputEnded) return false;
            result = av_read_frame(format, packet);
            if (result < 0) {
                if (result != AVERROR_EOF) lastError = result;
                inputEnded = true;
                avcodec_send_packet(codec, nullptr);  // let the decoder give what it holds
                continue;
            }
            if (packet->stream_index == streamIndex) {
                result = avcodec_send_packet(codec, packet);
                if (result < 0) lastError = result;
                bad = result < 0 ? bad + 1 : 0;
            }
            av_packet_unref(packet);
        }
        return false;
    }

    // The stream's duration, else the container's: both come from headers (or, for formats
    // without, FFmpeg's estimate from the bit rate), so they cost nothing.
    int64_t lengthFromHeaders() const {
        const AVStream* stream = format->streams[streamIndex];
        double seconds = 0.0;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
        return std::llround(seconds * sampleRate);
    }

    // The layout the resampler is told: a frame's own, or for channels of no order FFmpeg's usual
    // layout of the count (16 channels are hexadecagonal, 24 are 22.2; 9 or 32 have none).
    static AVChannelLayout usableLayout(const AVChannelLayout& layout) {
        AVChannelLayout in{};
        if (layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&in, &layout) < 0)
            av_channel_layout_default(&in, layout.nb_channels);
        return in;
    }

    // The usual fold-down to stereo (centre and surrounds at -3 dB, the LFE left out), each
    // output's coefficients divided by their sum as downmixers do: music that does not clip in
    // any of its channels then never clips in the mix, at the price of a quieter fold-down.
    // Rows of in's channels; empty when FFmpeg cannot fold the layout.
    static std::vector<double> speakerFold(const AVChannelLayout& in) {
        const int channels = in.nb_channels;
        // FFmpeg builds fold-downs only for speaker layouts it can name, and fewer channels than
        // its matrix holds; anything else (no order, ambisonics, a custom order) it cannot fold.
        if (in.order != AV_CHANNEL_ORDER_NATIVE || channels >= kResamplerMatrixSide) return {};
        AVChannelLayout out{};
        av_channel_layout_default(&out, 2);
        // swr_build_matrix2 fills only our rows and columns, but then scales its whole square
        // matrix, kResamplerMatrixSide rows of stride: a matrix sized to our channels and
        // strided by them is overrun by kilobytes. Hence a full square here, a compact copy below.
        std::vector<double> square(static_cast<size_t>(kResamplerMatrixSide) * kResamplerMatrixSide, 0.0);
        const int built = swr_build_matrix2(&in, &out, M_SQRT1_2, M_SQRT1_2, 0.0, INT_MAX, 1.0, square.data(),
                                            kResamplerMatrixSide, AV_MATRIX_ENCODING_NONE, nullptr);
        av_channel_layout_uninit(&out);
        if (built < 0) return {};
        std::vector<double> matrix(static_cast<size_t>(channels) * 2u, 0.0);
        for (int o = 0; o < 2; ++o) {
            const double* from = square.data() + static_cast<ptrdiff_t>(o) * kResamplerMatrixSide;
            double* row = matrix.data() + static_cast<ptrdiff_t>(o) * channels;
            double sum = 0.0;
            for (int i = 0; i < channels; ++i) sum += std::fabs(from[i]);
            for (int i = 0; i < channels; ++i) row[i] = sum > 0.0 ? from[i] / sum : from[i];
        }
        return matrix;
    }

    // How in's channels make our channelCount: the speakers' fold-down where there is one, else
    // ambisonics' first channel (the omnidirectional one, the whole sound field heard from its
    // centre), else the mean of every channel, each output the same.
    std::vector<double> foldMatrix(const AVChannelLayout& in) const {
        const int channels = in.nb_channels;
        if (channelCount == 2 && channels > 2)
            if (std::vector<double> speakers = speakerFold(in); !speakers.empty()) return speakers;
        std::vector<double> matrix(static_cast<size_t>(channels) * static_cast<size_t>(channelCount), 0.0);
        for (int o = 0; o < channelCount; ++o) {
            double* row = matrix.data() + static_cast<ptrdiff_t>(o) * channels;
            if (in.order == AV_CHANNEL_ORDER_AMBISONIC) row[0] = 1.0;
            else std::fill(row, row + channels, 1.0 / channels);
        }
        return matrix;
    }

    // A resampler from the frame's rate, layout and sample format to ours (the first frame's rate,
    // floats of channelCount). Built again whenever the stream changes them midway.
    bool buildResampler() {
        swr_free(&resampler);
        av_channel_layout_uninit(&inputLayout);
        if (av_channel_layout_copy(&inputLayout, &frame->ch_layout) < 0) return fail("out of memory");
        inputFormat = static_cast<AVSampleFormat>(frame->format);
        inputRate = frame->sample_rate;
        const int channels = frame->ch_layout.nb_channels;
        if (channels < 1 || channels > kResamplerMatrixSide || inputRate < kLeastRate || inputRate > kMostRate)
            return fail("its audio changes to " + std::to_string(channels) + " channels at " +
                        std::to_string(inputRate) + " Hz midway");
        AVChannelLayout in = usableLayout(frame->ch_layout);
        AVChannelLayout out{};
        av_channel_layout_default(&out, channelCount);
        int result = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_FLT, sampleRate, &in, inputFormat, inputRate,
                                         0, nullptr);
        // The usual channels as they were, through FFmpeg's own (identity) matrix; everything
        // else through ours.
        if (result >= 0 && resampler != nullptr && channels != channelCount) {
            const std::vector<double> matrix = foldMatrix(in);
            result = swr_set_matrix(resampler, matrix.data(), channels);
        }
        if (result >= 0 && resampler != nullptr) result = swr_init(resampler);
        const std::string description = layoutText(in);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (result < 0 || resampler == nullptr)
            return fail("FFmpeg could not mix its " + description + " audio to " +
                        (channelCount == 1 ? "mono" : "stereo") + " (" +
                        errorText(result < 0 ? result : AVERROR(ENOMEM)) + ")");
        return true;
    }

    bool frameChanged() const {
        return frame->sample_rate != inputRate || frame->format != inputFormat ||
               av_channel_layout_compare(&frame->ch_layout, &inputLayout) != 0;
    }

    // What the resampler still holds (when it converts the rate, the last few frames), appended
    // to converted behind buffered; false when it holds nothing.
    bool drainResampler() {
        const int room = swr_get_out_samples(resampler, 0);
        if (room <= 0) return false;
        converted.resize(static_cast<size_t>(buffered + room) * static_cast<size_t>(channelCount));
        auto* out = reinterpret_cast<uint8_t*>(converted.data() + buffered * channelCount);
        const int got = swr_convert(resampler, &out, room, nullptr, 0);
        if (got <= 0) return false;
        buffered += got;
        return true;
    }

    // The decoded frame, mixed to our channel count, into converted. A stream that changes its
    // layout, rate or sample format midway (AC-3 going from 5.1 to stereo between programmes)
    // gets a new resampler there, after the old one has given what it held.
    bool convertFrame() {
        head = buffered = 0;
        if (frameChanged()) {
            drainResampler();
            if (!buildResampler()) return false;
        }
        const int room = swr_get_out_samples(resampler, frame->nb_samples);
        if (room < 0) return false;
        converted.resize(static_cast<size_t>(buffered + room) * static_cast<size_t>(channelCount));
        auto* out = reinterpret_cast<uint8_t*>(converted.data() + buffered * channelCount);
        int got = swr_convert(resampler, &out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        av_frame_unref(frame);
        if (got < 0) return false;
        buffered += got;
        return true;
    }

    std::unique_ptr<CByteSource> source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    int inputChannels = 0;  // the first frame's
    // What the resampler takes: the layout, sample format and rate of the frames it was built for.
    AVChannelLayout inputLayout{};
    AVSampleFormat inputFormat = AV_SAMPLE_FMT_NONE;
    int inputRate = 0;
    std::vector<float> converted;  // interleaved, channelCount wide
    int64_t head = 0;
    int64_t buffered = 0;
    bool inputEnded = false;
    bool ended = false;
    int lastError = 0;
    std::string containerName;
    std::string codecName;
    std::string why;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) CDecoder* sonorailOpenFfmpegStream(CByteSource* source, char* why,
                                                                                      size_t whySize) {
    static std::once_flag quiet;
    // Broken files are an everyday input here; the caller reports them, FFmpeg need not.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    auto decoder = std::make_unique<CFfmpegDecoder>(std::unique_ptr<CByteSource>(source));
    if (decoder->open()) return decoder.release();
    if (why != nullptr && whySize > 0) std::snprintf(why, whySize, "%s", decoder->failure().c_str());
    return nullptr;
}
