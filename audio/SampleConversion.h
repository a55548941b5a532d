// Float samples (full scale ±1.0) to the 16-bit frames every channel works with. Values
// beyond full scale clip instead of wrapping around, and 16-bit data read as float comes back
// bit for bit.
#pragma once

#include <cmath>
#include <cstdint>

inline void floatsToShorts(const float* in, int16_t* out, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        float scaled = in[i] * 32768.0f;
        // NaN fails both tests and lands on 0 below.
        scaled = scaled > 32767.0f ? 32767.0f : scaled < -32768.0f ? -32768.0f : scaled;
        out[i] = scaled == scaled ? static_cast<int16_t>(std::lrintf(scaled)) : 0;
    }
}
