// The acoustic fingerprint of a song's opening, computed here on FFTW: Chromaprint's default
// algorithm, word for word, so fingerprints stored by earlier versions (made by Chromaprint
// itself) still compare with new ones. Debian's Chromaprint does its transforms with FFmpeg's
// codec library, which brings some 90 shared libraries: loading them cost 70 ms of processor time
// on a virtual machine, several times what fingerprinting a minute of music costs.
//
// The music goes in as mono 16-bit samples at kChromaRate. Frames of 4096 samples, a third of a
// frame apart, are Hamming-windowed and transformed; the power of the bins from 28 Hz to 3.52 kHz
// is summed per note of the octave (12 chroma values), smoothed over five frames and normalised;
// 16 classifiers (a box filter over the last 16 frames of chroma, quantised to two bits in Gray
// code) make one 32-bit word per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr int kChromaRate = 11025;

class CChromaFingerprint {
public:
    CChromaFingerprint();
    ~CChromaFingerprint();
    CChromaFingerprint(const CChromaFingerprint&) = delete;
    CChromaFingerprint& operator=(const CChromaFingerprint&) = delete;

    // Mono samples at kChromaRate.
    void feed(const int16_t* samples, size_t count);
    // The words of everything fed; empty when it was too short for one (about 2.7 s).
    const std::vector<uint32_t>& words() const { return print; }

private:
    void frame(const int16_t* samples);
    void addChroma(const double* chroma);
    void addRow(const double* features);
    double area(size_t row1, size_t column1, size_t row2, size_t column2) const;
    const double* row(size_t index) const;

    struct TTransform;
    std::unique_ptr<TTransform> transform;
    std::vector<int16_t> pending;  // samples from the next frame's start on
    double recent[8][12] = {};     // the last chroma vectors, for the smoothing filter
    size_t chromaCount = 0;
    std::vector<double> image;     // the rolling integral image of the normalised chroma rows
    size_t rows = 0;
    std::vector<uint32_t> print;
};
