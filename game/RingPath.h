// The winding path of the tunnel. Ring number `serial` is centred at serial / 12 radians on a
// unit circle; the angle is single precision, its cosine and sine are taken in double and kept
// as floats. Seeding, recycling and drawing all place rings through here so they agree.
#pragma once

#include <cmath>
#include <cstdint>

inline float ringPathAngle(uint32_t serial) { return static_cast<float>(serial) / 12.0f; }
inline float ringPathX(uint32_t serial) { return static_cast<float>(std::cos(static_cast<double>(ringPathAngle(serial)))); }
inline float ringPathY(uint32_t serial) { return static_cast<float>(std::sin(static_cast<double>(ringPathAngle(serial)))); }
