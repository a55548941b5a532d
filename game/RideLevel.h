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

// Ticks of immunity after a wall hit: 50 at Standard, 75 at Relaxed, 38 at Intense (game/README.md
// has the hits per minute they were picked by).
int32_t rideLevelImmunityTicks(TRideLevel level);
constexpr int32_t kRelaxedImmunityTicks = 75;
constexpr int32_t kIntenseImmunityTicks = 38;

// The band value a segment must be above to show (and be) a wall block in a ride of this song
// at this level: 0.0075 at Standard whatever the song. Worked out from the song's snapshots
// alone, so one song at one level is the same ride every time.
float rideLevelBlockThreshold(const TTrekData* snapshots, size_t count, TRideLevel level);

// Relaxed keeps a little under half of Standard's wall rings with a block (at a half, a player
// who rides into walls still met more than half of Standard's hits), Intense has one and a half
// times as many; counted as the tunnel makes them, three coarse rings to one fine.
constexpr double kRelaxedBlockShare = 0.45;
constexpr double kIntenseBlockShare = 1.5;
// Intense never goes below this: a block reaches 75 times its band value into the tube of
// radius 3, so one at the floor still stands 0.3 units in, a tenth of the radius. Songs already
// dense at Standard would otherwise drop to blocks too small to see.
constexpr float kIntenseBlockFloor = 0.004f;

// The threshold above which the song's wall rings with a block come to about `share` of
// Standard's: at least 0.0075 for a share under 1, between `floor` and 0.0075 for one above.
// One threshold for the whole song, so a louder ring always keeps its block over a quieter one.
// 0.0075 for a share of 1, for no snapshots, and for a song that shows no block at 0.0075.
float blockThresholdForShare(const TTrekData* snapshots, size_t count, double share, float floor);
