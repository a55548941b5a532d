// The music analysis of the ride's init: opening a music file and reading a decode channel to
// its end into spectrum snapshots. Apart from init so that the wall-density benchmark analyses
// songs exactly as a ride does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/Game.h"

// How much music is analysed (and so ridden) at most. Three hours of snapshots is about 33 MB;
// without a limit a 2 KB tracker module that plays for 88 hours made 4.8 million snapshots,
// loaded for 375 s and took 1.7 GB.
constexpr double kAnalysisCapSeconds = 10800.0;

// Shown how far the analysis has got: position over what it will read (0..1), or -1 when the
// length is not known. Answers false to stop the analysis.
using TAnalysisProgress = std::function<bool(float fraction)>;
// Progress is reported this often while the analysis runs, never more often.
constexpr int kAnalysisProgressMs = 100;

struct TAnalysisOutcome {
    bool cancelled = false;  // the progress asked to stop; the snapshots are incomplete
    uint64_t endBytes = 0;   // where the cap stopped the analysis, 0 = the music ran dry first
    uint64_t readBytes = 0;  // how far it read: the decoded length, or where the cap stopped it
    uint64_t bytesPerSecond = 0;  // the music's bytes a second (0: the library did not say)
    float gain = 1.0f;       // the loudness gain the band values were scaled by
    // The song's fingerprint and the seconds read, after a whole analysis; left empty when it
    // was cancelled (the fingerprint is then of a part of the song only).
    TMusicIdentity identity;
};

// A sample stream first, then a tracker module, both from the same path; 0 if neither opens, and
// then, given why, the audio library's reason (the stream's, unless it had none to give).
AudioHandle openMusic(const std::string& path, uint32_t streamFlags, uint32_t moduleFlags, std::string* why = nullptr);

// Reads the decode channel until it runs dry or reaches capSeconds, appending a snapshot to
// trekData each time the position has moved on by at least chunkBytes since the previous one,
// and (when asked) the position it was taken at to positions. Then scales the band values by
// applyLoudnessGain and takes the music's identity. With progress, reports every
// kAnalysisProgressMs by clock (empty: the steady clock) and stops when told to.
TAnalysisOutcome analyseMusic(std::vector<TTrekData>& trekData, AudioHandle decodeChannel, uint64_t chunkBytes,
                              std::vector<uint64_t>* positions = nullptr,
                              double capSeconds = kAnalysisCapSeconds, const TAnalysisProgress& progress = {},
                              const TRideClock& clock = {});

// The fingerprint the decode channel took, and readBytes in seconds, from the bytes capSeconds
// came to (capBytes; 0 or the failure value leave the seconds at 0).
TMusicIdentity musicIdentity(AudioHandle decodeChannel, uint64_t readBytes, double capSeconds, uint64_t capBytes);

// The song's gain from the loudness the decode channel measured (game/LoudnessGain.h), applied
// to every band value of trekData: one single-precision multiplication each. Returns the gain.
float applyLoudnessGain(std::vector<TTrekData>& trekData, AudioHandle decodeChannel);
