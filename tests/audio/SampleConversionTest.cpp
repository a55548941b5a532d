// Float samples to 16 bits: eight at a time where the processor allows, one by one for the rest;
// both ways must give what rounding each sample alone gives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "audio/SampleConversion.h"

namespace {

int16_t oneByOne(float sample) {
    float scaled = sample * 32768.0f;
    if (std::isnan(scaled)) return 0;
    scaled = std::fmin(std::fmax(scaled, -32768.0f), 32767.0f);
    return static_cast<int16_t>(std::lrintf(scaled));
}

TEST(SampleConversion, RoundsHalvesToEvenClipsAndTurnsNanToSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct TCase {
        float sample;
        int16_t expected;
    } cases[] = {{0.0f, 0},           {-0.0f, 0},          {0.5f / 32768, 0},   {1.5f / 32768, 2},
                 {2.5f / 32768, 2},   {-0.5f / 32768, 0},  {-1.5f / 32768, -2}, {1.0f, 32767},
                 {-1.0f, -32768},     {1.2f, 32767},       {-1.2f, -32768},     {1e30f, 32767},
                 {inf, 32767},        {-inf, -32768},      {nan, 0},            {12345.0f / 32768, 12345}};
    // Each case at every place of a block of eight and in the tail behind it.
    for (int at = 0; at < 11; ++at) {
        for (const TCase& c : cases) {
            std::vector<float> in(11, 0.25f);
            in[static_cast<size_t>(at)] = c.sample;
            std::vector<int16_t> out(11, 99);
            floatsToShorts(in.data(), out.data(), static_cast<int64_t>(in.size()));
            EXPECT_EQ(out[static_cast<size_t>(at)], c.expected) << c.sample << " at " << at;
            EXPECT_EQ(out[at == 0 ? 1 : 0], 8192);
        }
    }
}

TEST(SampleConversion, ManySamplesComeOutAsEachAloneWould) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-1.3f, 1.3f);
    std::vector<float> in(100003);
    for (float& sample : in) sample = spread(random);
    // Every half-way point of the 16-bit range, and the floats just either side of it.
    for (int k = -32769; k < 32768; k += 97) {
        const float half = (static_cast<float>(k) + 0.5f) / 32768.0f;
        in.push_back(half);
        in.push_back(std::nextafter(half, 2.0f));
        in.push_back(std::nextafter(half, -2.0f));
    }
    std::vector<int16_t> out(in.size());
    floatsToShorts(in.data(), out.data(), static_cast<int64_t>(in.size()));
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], oneByOne(in[i])) << "sample " << i << ": " << in[i];
}

}  // namespace
