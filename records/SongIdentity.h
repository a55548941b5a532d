// Whether two rides were of the same song, from what the ride's analysis learned of the music
// (game/MusicIdentity.h): the acoustic fingerprint of its opening and its length. A renamed,
// moved or newly encoded file is the same song; another song, another mix of the tune or a cover
// must never be, since it would take over a score that is not its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/MusicIdentity.h"

// The fingerprint in its raw form: one 32-bit word per step of kSongStepSeconds.
using TSongPrint = std::vector<uint32_t>;

// How much music one word of a fingerprint stands for (Chromaprint's default algorithm).
constexpr double kSongStepSeconds = 4096.0 / 3.0 / 11025.0;
// How far apart two copies of a song may start: a second trimmed off, an encoder's delay.
constexpr double kSongMaxOffsetSeconds = 5.0;
// Less music in common than this says nothing about two songs.
constexpr double kSongMinOverlapSeconds = 2.5;
// The similarity a match needs, and how far the lengths may differ, from the `score identity`
// benchmark's figures (records/README.md).
constexpr double kSongSimilarityThreshold = 0.85;
constexpr double kSongLengthToleranceSeconds = 2.5;

// The raw fingerprint of a text: ours (external/FingerprintText.h), or Chromaprint's compact text
// of its default algorithm, which records written before ours hold. Empty when the text is none
// we could have written (another form, another algorithm's, or damaged). Read without
// Chromaprint, so the launcher never loads it.
TSongPrint songPrintOf(const std::string& text);

// Our text of a raw fingerprint (songPrintOf undone); empty when there is nothing to write.
std::string songTextOf(const TSongPrint& print);

// 1 minus the share of bits that differ where the two overlap, at the offset (within
// kSongMaxOffsetSeconds) that fits best; 0 when no offset leaves kSongMinOverlapSeconds in common.
double songSimilarity(const TSongPrint& a, const TSongPrint& b);

// Whether a fingerprint holds enough music to compare (kSongMinOverlapSeconds): a shorter one, a
// jingle's, is compared with nothing, so its song is known by its file alone.
bool songPrintComparable(const TSongPrint& print);

bool songLengthsAgree(double secondsA, double secondsB);

// Similar enough, and of lengths that agree.
bool sameSong(const TSongPrint& a, double secondsA, const TSongPrint& b, double secondsB);
bool sameSong(const TMusicIdentity& a, const TMusicIdentity& b);
