// Which files the file list offers: what the audio library plays. MPEG audio first, then the other
// sample formats (OGG, Opus, FLAC, WAV, AIFF and CAF; AAC and ALAC in MP4, WMA, Monkey's Audio,
// WavPack, Matroska and WebM audio), then the tracker module formats. Matched without regard
// to letter case, so SONG.MP3 shows too.
#pragma once

#include <QStringList>

// The demo song the build puts in music/ beside the program (tools/demo-song/), which a first
// start selects.
inline constexpr const char* kDemoSongName = "Sonorail - First Ride.mp3";

inline QStringList musicFileMasks() {
    return {"*.mp3",  "*.mp2",  "*.mp1",  "*.mpga", "*.ogg",  "*.oga",  "*.opus", "*.flac", "*.wav",  "*.aif",
            "*.aiff", "*.aifc", "*.caf",  "*.w64",  "*.m4a",  "*.m4b",  "*.mp4",  "*.aac",  "*.wma",  "*.asf",
            "*.ape",  "*.wv",   "*.mka",  "*.webm", "*.weba", "*.tta",  "*.mpc",
            "*.mod",  "*.xm",   "*.s3m",  "*.it",   "*.mptm", "*.mo3",  "*.669",  "*.amf",  "*.ams",  "*.dbm",
            "*.dmf",  "*.dsm",  "*.far",  "*.mdl",  "*.med",  "*.mtm",  "*.okt",  "*.psm",  "*.ptm",  "*.stm",
            "*.ult",  "*.umx"};
}
