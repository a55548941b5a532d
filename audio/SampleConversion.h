// Float samples (full scale ±1.0) to the 16-bit frames every channel works with. Values
// beyond full scale clip instead of wrapping around, NaN becomes 0, and 16-bit data read as
// float comes back bit for bit.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Every sample of every FFmpeg and float libsndfile song goes through here, a few million a
// minute of music, so four at a time where the processor allows: the conversion rounds halves
// to even under the default rounding mode, exactly as lrintf does one by one.
inline void floatsToShorts(const float* in, int16_t* out, int64_t count) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(32768.0f);
    const __m128 top = _mm_set1_ps(32767.0f);
    const __m128 bottom = _mm_set1_ps(-32768.0f);
    for (; i + 8 <= count; i += 8) {
        __m128 a = _mm_mul_ps(_mm_loadu_ps(in + i), scale);
        __m128 b = _mm_mul_ps(_mm_loadu_ps(in + i + 4), scale);
        a = _mm_andnot_ps(_mm_cmpunord_ps(a, a), a);  // NaN to 0
        b = _mm_andnot_ps(_mm_cmpunord_ps(b, b), b);
        a = _mm_min_ps(_mm_max_ps(a, bottom), top);
        b = _mm_min_ps(_mm_max_ps(b, bottom), top);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
    }
#endif
    for (; i < count; ++i) {
        float scaled = in[i] * 32768.0f;
        // NaN fails both tests and lands on 0 below.
        scaled = scaled > 32767.0f ? 32767.0f : scaled < -32768.0f ? -32768.0f : scaled;
        out[i] = scaled == scaled ? static_cast<int16_t>(std::lrintf(scaled)) : 0;
    }
}
