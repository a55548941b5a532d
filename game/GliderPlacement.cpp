#include "game/GliderPlacement.h"

#include <cmath>

#include "game/RingPath.h"

namespace {
constexpr float kGliderDepth = -3.5f;
constexpr double kGliderRadius = 2.75;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
}  // namespace

TGliderPlacement placeGlider(const CGame& game, TRideHistory& history) {
    // The rings still ahead tell how far along the path the glider is: the centre at the
    // glider belongs to the ring made that many serials ago. A ring level with it is not ahead.
    uint32_t ahead = 0;
    for (const TTrekRing& ring : game.trekRings)
        if (ring.z < kGliderDepth) ++ahead;
    const uint32_t serial = game.ringSerial - ahead;

    history.centreHistoryX[history.centreHistoryCursor] = ringPathX(serial);
    history.centreHistoryY[history.centreHistoryCursor] = ringPathY(serial);
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (int i = 0; i < kHistoryLength; ++i) {
        sumX += history.centreHistoryX[i];
        sumY += history.centreHistoryY[i];
    }
    const float meanX = static_cast<float>(sumX * 0.04);
    const float meanY = static_cast<float>(sumY * 0.04);
    if (++history.centreHistoryCursor == kHistoryLength) history.centreHistoryCursor = 0;

    return placeGliderAt({0.0f, 0.0f, kGliderDepth, meanX, meanY}, game.playerAngle);
}

TGliderPlacement placeGliderAt(const TGliderPlacement& placement, float degrees) {
    const double p = degrees * kRadiansPerDegree;
    return {static_cast<float>(std::cos(p) * kGliderRadius + placement.centreX),
            static_cast<float>(std::sin(p) * kGliderRadius + placement.centreY), placement.z, placement.centreX,
            placement.centreY};
}
