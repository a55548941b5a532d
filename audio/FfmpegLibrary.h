// FFmpeg's libraries, loaded the first time a file needs them. Linked in directly they would
// bring some 130 more shared libraries (every codec's own) into every start of the game, the
// launcher included, for the few songs that need them: tens of milliseconds and 20 MB each time.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

// Each entry: the library that exports it, and its name.
#define SONORAIL_FFMPEG_FUNCTIONS(X)            \
    X(avutil, av_channel_layout_copy)           \
    X(avutil, av_channel_layout_default)        \
    X(avutil, av_channel_layout_uninit)         \
    X(avutil, av_frame_alloc)                   \
    X(avutil, av_frame_free)                    \
    X(avutil, av_frame_unref)                   \
    X(avutil, av_free)                          \
    X(avutil, av_freep)                         \
    X(avutil, av_log_set_level)                 \
    X(avutil, av_malloc)                        \
    X(avutil, av_opt_set_double)                \
    X(swresample, swr_alloc_set_opts2)          \
    X(swresample, swr_close)                    \
    X(swresample, swr_convert)                  \
    X(swresample, swr_free)                     \
    X(swresample, swr_get_out_samples)          \
    X(swresample, swr_init)                     \
    X(avcodec, av_packet_alloc)                 \
    X(avcodec, av_packet_free)                  \
    X(avcodec, av_packet_unref)                 \
    X(avcodec, avcodec_alloc_context3)          \
    X(avcodec, avcodec_flush_buffers)           \
    X(avcodec, avcodec_free_context)            \
    X(avcodec, avcodec_open2)                   \
    X(avcodec, avcodec_parameters_to_context)   \
    X(avcodec, avcodec_receive_frame)           \
    X(avcodec, avcodec_send_packet)             \
    X(avformat, av_find_best_stream)            \
    X(avformat, av_probe_input_buffer2)         \
    X(avformat, av_read_frame)                  \
    X(avformat, av_seek_frame)                  \
    X(avformat, avformat_alloc_context)         \
    X(avformat, avformat_close_input)           \
    X(avformat, avformat_find_stream_info)      \
    X(avformat, avformat_open_input)            \
    X(avformat, avio_alloc_context)             \
    X(avformat, avio_context_free)

struct TFfmpeg {
#define SONORAIL_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    SONORAIL_FFMPEG_FUNCTIONS(SONORAIL_FFMPEG_POINTER)
#undef SONORAIL_FFMPEG_POINTER
};

// The loaded functions, or null when the libraries (of the major versions we were built
// against) are not on this machine; then only the formats of the other decoders open. The
// libraries stay loaded for the rest of the process.
const TFfmpeg* ffmpeg();
