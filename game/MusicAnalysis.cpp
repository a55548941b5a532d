#include "game/MusicAnalysis.h"

#include <algorithm>

AudioHandle openMusic(const std::string& path, uint32_t streamFlags, uint32_t moduleFlags) {
    AudioHandle handle = audioOpenFileStream(0, path.c_str(), 0, 0, streamFlags);
    if (handle == 0) handle = audioLoadModule(0, path.c_str(), 0, 0, moduleFlags, 0);
    return handle;
}

// Every level reading and FFT fetch moves the decode channel on, so the loop ends when the
// channel runs dry. A snapshot is taken once the position is a whole chunk past the previous
// one, and keeps the level read in the same pass; the ride also keeps where it was taken, to
// follow the playback by.
void analyseMusic(std::vector<TTrekData>& trekData, AudioHandle decodeChannel, uint64_t chunkBytes,
                  std::vector<uint64_t>* positions) {
    float spectrum[kFftBins] = {};  // a failed fetch leaves the previous spectrum in place
    uint64_t last = 0;
    while (audioIsActive(decodeChannel) != 0) {
        const uint32_t level = audioLevel(decodeChannel);
        const uint64_t position = audioPositionBytes(decodeChannel, kAudioPositionBytes);
        if (position - last < chunkBytes) continue;
        audioFetchFft(decodeChannel, spectrum, kAudioFft2048);
        const std::unique_ptr<float[]> bands = CGame::averageBands(spectrum);
        TTrekData snapshot;
        std::copy_n(bands.get(), kBandCount, snapshot.bandValues);
        snapshot.level = level;
        trekData.push_back(snapshot);
        if (positions != nullptr) positions->push_back(position);
        last = position;
    }
}
