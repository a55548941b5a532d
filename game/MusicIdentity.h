// What a ride learned about the music itself, so that a score can follow the song when its file
// is renamed, moved or encoded anew.
#pragma once

#include <string>

struct TMusicIdentity {
    // The acoustic fingerprint of the song's opening as text (external/FingerprintText.h); empty
    // when the analysis could not make one (it was cancelled, or the audio library has none).
    std::string fingerprint;
    // How long the music is, as far as the analysis read it.
    double seconds = 0.0;

    bool known() const { return !fingerprint.empty(); }
};
