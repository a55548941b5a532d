// A 2 KB ProTracker module that plays for 88 hours: a looped square wave started on the first
// row, speed 31 and tempo 32 set there, and a pattern delay of 15 on every row, so each of the
// 64 rows lasts 16 × 31 ticks × 2.5 / 32 s = 38.75 s, and 128 orders play the one pattern.
// For the analysis's cap, in tests and in the long-analysis benchmark.
#pragma once

#include <cstring>
#include <vector>

inline std::vector<unsigned char> longModule() {
    std::vector<unsigned char> mod(1084, 0);
    const char title[] = "a very long song";
    std::memcpy(mod.data(), title, sizeof title - 1);
    unsigned char* sample = mod.data() + 20;
    sample[22] = 0, sample[23] = 16;  // 32 bytes
    sample[25] = 64;                  // full volume
    sample[28] = 0, sample[29] = 16;  // looped over all of them
    for (int s = 1; s < 31; ++s) mod[20 + 30 * s + 29] = 1;
    mod[950] = 128;  // orders, all of pattern 0
    mod[951] = 127;
    mod[1080] = 'M', mod[1081] = '.', mod[1082] = 'K', mod[1083] = '.';
    std::vector<unsigned char> pattern(64 * 4 * 4, 0);
    auto cell = [&](int row, int channel) { return pattern.data() + (row * 4 + channel) * 4; };
    unsigned char* note = cell(0, 0);
    note[0] = 0x01, note[1] = 0xAC, note[2] = 0x10;  // sample 1 at period 428
    cell(0, 1)[2] = 0x0F, cell(0, 1)[3] = 0x1F;      // speed 31
    cell(0, 2)[2] = 0x0F, cell(0, 2)[3] = 0x20;      // tempo 32
    for (int row = 0; row < 64; ++row) cell(row, 3)[2] = 0x0E, cell(row, 3)[3] = 0xEF;  // hold the row 15 more times
    mod.insert(mod.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 32; ++i) mod.push_back(i < 16 ? 0x60 : 0xA0);
    return mod;
}
