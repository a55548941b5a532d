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

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "audio/FfmpegPlugin.h"
#include "audio/SampleConversion.h"
#include "audio/Tags.h"

namespace {

// Only real containers and framed audio with their own strong signatures. Left out on purpose:
// "mp3" (our frame-chain rule decides on MPEG audio), images, subtitles, and the raw formats
// FFmpeg will guess from a few lucky bytes.
constexpr std::string_view kTrustedDemuxers[] = {"mov",  "asf", "ape", "wv",  "matroska", "ogg", "flac", "wav",
                                                 "w64",  "aiff", "caf", "tta", "mpc",     "mpc8", "aac"};
// FFmpeg's own scale: 100 is a certain signature, 50 what a format gets for a sound but
// weaker check (a FLAC header, three ADTS frames in a row).
constexpr int kLeastProbeScore = AVPROBE_SCORE_EXTENSION;
constexpr int kIoBufferBytes = 64 * 1024;
// A file that gives this many undecodable packets in a row has nothing more for us.
constexpr int kBadPacketsInARow = 64;
// The side of the resampler's own mixing matrix (SWR_CH_MAX inside FFmpeg, not in its headers):
// the most channels it mixes, and how much of a matrix handed to swr_build_matrix2 it touches.
constexpr int kResamplerMatrixSide = 64;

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
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // Everything up to the first decoded frame: a file that cannot give one is not opened.
    bool open() {
        // No container starts with a tag, and FFmpeg probes only the first megabyte: a bigger
        // cover picture in front of raw AAC would leave it nothing to recognise.
        if (const int64_t start = leadingTagsEnd(*source); start > 0 && !keepOnly(start, source->size())) return false;
        if (!attachIo()) return false;
        const AVInputFormat* probed = nullptr;
        // No file name: the bytes decide, never the extension.
        int score = av_probe_input_buffer2(io, &probed, "", nullptr, 0, 0);
        if (score < kLeastProbeScore || probed == nullptr || !trusted(probed)) return false;
        // Raw AAC has no header that counts its samples, so FFmpeg guesses its length from the
        // size of what it reads, which must then be the frames alone.
        if (demuxerName(probed) == "aac") {
            const int64_t end = trailingTagsStart(*source, 0);
            if (end < source->size() && (!keepOnly(0, end) || !attachIo())) return false;
        }

        format = avformat_alloc_context();
        if (format == nullptr) return false;
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&format, "", probed, nullptr) < 0) return false;  // frees format
        if (avformat_find_stream_info(format, nullptr) < 0) return false;

        const AVCodec* decoderKind = nullptr;
        streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoderKind, 0);
        if (streamIndex < 0 || decoderKind == nullptr) return false;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != streamIndex) format->streams[i]->discard = AVDISCARD_ALL;

        codec = avcodec_alloc_context3(decoderKind);
        if (codec == nullptr || avcodec_parameters_to_context(codec, format->streams[streamIndex]->codecpar) < 0)
            return false;
        // Decoding runs on the caller's thread (or the device's); no helper threads of FFmpeg's.
        codec->thread_count = 1;
        if (avcodec_open2(codec, decoderKind, nullptr) < 0) return false;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (packet == nullptr || frame == nullptr) return false;
        if (!decodeNextFrame()) return false;

        sampleRate = frame->sample_rate;
        inputChannels = frame->ch_layout.nb_channels;
        channelCount = inputChannels == 1 ? 1 : 2;
        if (sampleRate < 1000 || sampleRate > 768000 || inputChannels < 1 || inputChannels > 64) return false;
        knownLength = lengthFromHeaders();
        return startResampler() && convertFrame();
    }

    int64_t read(int16_t* out, int64_t frames) override {
        int64_t done = 0;
        while (done < frames) {
            if (head == buffered) {
                if (ended || !decodeNextFrame() || !convertFrame()) {
                    ended = true;
                    break;
                }
                continue;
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
    // undecodable packets.
    bool decodeNextFrame() {
        for (int bad = 0; bad < kBadPacketsInARow;) {
            int result = avcodec_receive_frame(codec, frame);
            if (result == 0) {
                if (frame->nb_samples > 0) return true;
                continue;
            }
            if (result != AVERROR(EAGAIN)) return false;  // drained, or broken for good
            if (inputEnded) return false;
            result = av_read_frame(format, packet);
            if (result < 0) {
                inputEnded = true;
                avcodec_send_packet(codec, nullptr);  // let the decoder give what it holds
                continue;
            }
            if (packet->stream_index == streamIndex) {
                bad = avcodec_send_packet(codec, packet) < 0 ? bad + 1 : 0;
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

    // The usual fold-down to stereo (centre and surrounds at -3 dB, the LFE left out), each
    // output's coefficients divided by their sum as downmixers do: music that does not clip in
    // any of its channels then never clips in the mix, at the price of a quieter fold-down.
    bool setFoldDown(const AVChannelLayout& in, const AVChannelLayout& out) {
        // FFmpeg builds fold-downs only for speaker layouts it can name, and fewer channels than
        // its matrix holds; anything else (no order, ambisonics, a custom order) it cannot fold.
        if (in.order != AV_CHANNEL_ORDER_NATIVE || inputChannels >= kResamplerMatrixSide) return false;
        // swr_build_matrix2 fills only our rows and columns, but then scales its whole square
        // matrix, kResamplerMatrixSide rows of stride: a matrix sized to our channels and
        // strided by them is overrun by kilobytes. Hence a full square here, a compact copy below.
        std::vector<double> square(static_cast<size_t>(kResamplerMatrixSide) * kResamplerMatrixSide, 0.0);
        if (swr_build_matrix2(&in, &out, M_SQRT1_2, M_SQRT1_2, 0.0, INT_MAX, 1.0, square.data(), kResamplerMatrixSide,
                              AV_MATRIX_ENCODING_NONE, nullptr) < 0)
            return false;
        std::vector<double> matrix(static_cast<size_t>(inputChannels) * static_cast<size_t>(channelCount), 0.0);
        for (int o = 0; o < channelCount; ++o) {
            const double* from = square.data() + static_cast<ptrdiff_t>(o) * kResamplerMatrixSide;
            double* row = matrix.data() + static_cast<ptrdiff_t>(o) * inputChannels;
            double sum = 0.0;
            for (int i = 0; i < inputChannels; ++i) sum += std::fabs(from[i]);
            for (int i = 0; i < inputChannels; ++i) row[i] = sum > 0.0 ? from[i] / sum : from[i];
        }
        return swr_set_matrix(resampler, matrix.data(), inputChannels) >= 0;
    }

    bool startResampler() {
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, inputChannels);
        else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0) return false;
        AVChannelLayout out{};
        av_channel_layout_default(&out, channelCount);
        inputFormat = static_cast<AVSampleFormat>(frame->format);
        int result = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_FLT, sampleRate, &in, inputFormat,
                                         sampleRate, 0, nullptr);
        const bool folded = result >= 0 && resampler != nullptr && (inputChannels <= 2 || setFoldDown(in, out));
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        return folded && swr_init(resampler) >= 0;
    }

    // The decoded frame, mixed to our channel count, into converted.
    bool convertFrame() {
        // A stream that changes its rate or layout midway ends where the part we can trust ends.
        if (frame->sample_rate != sampleRate || frame->ch_layout.nb_channels != inputChannels ||
            frame->format != inputFormat)
            return false;
        const int room = swr_get_out_samples(resampler, frame->nb_samples);
        if (room <= 0) return false;
        converted.resize(static_cast<size_t>(room) * static_cast<size_t>(channelCount));
        auto* out = reinterpret_cast<uint8_t*>(converted.data());
        int got = swr_convert(resampler, &out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        av_frame_unref(frame);
        if (got < 0) return false;
        head = 0;
        buffered = got;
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
    int inputChannels = 0;
    AVSampleFormat inputFormat = AV_SAMPLE_FMT_NONE;
    std::vector<float> converted;  // interleaved, channelCount wide
    int64_t head = 0;
    int64_t buffered = 0;
    bool inputEnded = false;
    bool ended = false;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) CDecoder* sonorailOpenFfmpegDecoder(CByteSource* source) {
    static std::once_flag quiet;
    // Broken files are an everyday input here; the caller reports them, FFmpeg need not.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    auto decoder = std::make_unique<CFfmpegDecoder>(std::unique_ptr<CByteSource>(source));
    return decoder->open() ? decoder.release() : nullptr;
}
