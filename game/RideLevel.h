// Ours: how hard a ride is. Standard is the ride as first made; Relaxed puts fewer wall blocks in
// the way and forgives a hit longer, Intense puts more and forgives it sooner. Stars and scoring
// are the same at every level, so scores of one level compare; the launcher keeps each level's
// best, ghost and history apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct TTrekData;

enum class TRideLevel : uint8_t { Relaxed = 0, Standard = 1, Intense = 2 };
constexpr int kRideLevelCount = 3;
// In the order the launcher offers them.
constexpr TRideLevel kRideLevels[kRideLevelCount] = {TRideLevel::Relaxed, TRideLevel::Standard, TRideLevel::Intense};

// "Relaxed", "Standard", "Intense": what the launcher shows and Settings.ini stores.
const char* rideLevelName(TRideLevel level);
// The level of a stored name (exactly as rideLevelName writes it); nothing for anything else,
// which the caller takes as Standard.
std::optional<TRideLevel> rideLevelOf(std::string_view name);

// Ticks of immunity after a wall hit: 50 at Standard.
int32_t rideLevelImmunityTicks(TRideLevel level);

// The band value a segment must be above to show (and be) a wall block in a ride of this song
// at this level: 0.0075 at Standard whatever the song. Worked out from the song's snapshots
// alone, so one song at one level is the same ride every time.
float rideLevelBlockThreshold(const TTrekData* snapshots, size_t count, TRideLevel level);
