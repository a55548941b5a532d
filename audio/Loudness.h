// Integrated loudness (ITU-R BS.1770-4, in LUFS) of 16-bit frames handed over in pieces of any
// size: K-weighted, mean square per channel summed (mono counts once), 400 ms blocks every
// 100 ms, an absolute gate at -70 LUFS and a relative gate 10 LU below the mean of what passed
// it. The game scales a song's band values by it, so a quiet master still builds walls.
#pragma once

#include <cstdint>
#include <vector>

class CLoudnessMeter {
public:
    // Which passes the filters run in: the fastest this processor has, or the four-lane ones
    // every processor has (so that tests cover them on any machine).
    enum class EPasses { fastest, narrow };

    // channels is 1 or 2; rate anything from 8 kHz up.
    CLoudnessMeter(int rate, int channels, EPasses passes = EPasses::fastest);

    void add(const int16_t* frames, int64_t count);
    // LUFS of every whole 400 ms block so far; NaN when no block passes the absolute gate.
    double integrated() const;

private:
    // Four filters side by side in one vector: the shelf for left and right, then the high-pass
    // for left and right, which runs kBehind frames behind on what the shelf gave (see
    // Loudness.cpp).
    using TLanes = float __attribute__((vector_size(16)));
    static constexpr int kAhead = 8;          // frames of a wide pass
    static constexpr int kHalf = kAhead / 2;  // frames of a narrow pass, and of each half of a wide one
    static constexpr int kPassesBehind = 3;   // wide passes between the shelf and the high-pass
    static constexpr int kBehind = kPassesBehind * kAhead;

    void run(const int16_t* frames, int64_t count);
    // Whole passes from the start of frames; how many frames they took.
    int64_t passesNarrow(const int16_t* frames, int64_t count);
    int64_t passesWide(const int16_t* frames, int64_t count);

    int width;
    bool wide = false;   // eight-frame passes in eight lanes
    int64_t stepFrames;  // 100 ms
    TLanes b0{}, b1{}, b2{}, a1{}, a2{};
    // Output k of a run of kHalf frames, written as what the run's inputs give on their own
    // plus fromLast[k] × y[−1] + fromBefore[k] × y[−2].
    TLanes fromLast[kHalf]{}, fromBefore[kHalf]{};
    TLanes in1{}, in2{};    // the last two inputs of each lane
    TLanes out[kBehind]{};  // the last kBehind outputs, in a ring
    int oldest = 0;         // where the ring starts
    int64_t stepFilled = 0;
    double stepSum = 0.0;
    // K-weighted squares summed over each finished 100 ms step, in 16-bit units squared:
    // 36,000 a song hour, so memory is no concern.
    std::vector<double> steps;
};
