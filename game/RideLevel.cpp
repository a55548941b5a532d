#include "game/RideLevel.h"

#include "game/Game.h"
#include "game/RingGeometry.h"

namespace {

const char* const kNames[kRideLevelCount] = {"Relaxed", "Standard", "Intense"};

}  // namespace

const char* rideLevelName(TRideLevel level) {
    const auto index = static_cast<size_t>(level);
    return index < kRideLevelCount ? kNames[index] : kNames[static_cast<size_t>(TRideLevel::Standard)];
}

std::optional<TRideLevel> rideLevelOf(std::string_view name) {
    for (TRideLevel level : kRideLevels)
        if (name == rideLevelName(level)) return level;
    return std::nullopt;
}

int32_t rideLevelImmunityTicks(TRideLevel) { return 50; }

float rideLevelBlockThreshold(const TTrekData*, size_t, TRideLevel) { return kBlockThreshold; }
