// Stand-ins the score book's tests share: bytes for a music file (the book reads them only for
// the cheap key) and made-up songs (a fingerprint of random words, two minutes of them).
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "game/MusicIdentity.h"
#include "records/SongIdentity.h"

inline std::string noise(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

inline TSongPrint madeUpPrint(unsigned seed) {
    std::mt19937 random(seed);
    TSongPrint print(970);
    for (uint32_t& word : print) word = random();
    return print;
}

inline TMusicIdentity madeUpSong(unsigned seed, double seconds) { return {songTextOf(madeUpPrint(seed)), seconds}; }
