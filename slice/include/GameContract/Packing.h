// Packing of the level contract's small integers, shared by the level server (which packs
// what it publishes) and the client (which packs its requests):
//
//   coordinate  short: (c + 1024) * 32 truncated; read back as the unsigned value / 32 - 1024,
//               so -1024 .. 1023.96875 in steps of 1/32
//   angle       byte:  angle brought into [0, 2pi], then * 255 / 2pi truncated
//   rate        byte:  durations, speeds and distances, min(v, 30) * 255 / 30 truncated
//
// Nothing rounds. Values outside the representable range are clamped rather than wrapped,
// and a value that is not a number packs to 0, so a bad float never turns into a far-away
// but plausible position.
#ifndef GAMECONTRACT_PACKING_H
#define GAMECONTRACT_PACKING_H

#include <GameContract/LevelTypes.h>

#include <glm/vec3.hpp>

#include <cmath>
#include <cstdint>

namespace GameContract {

// The single-precision 2pi that both ends use.
const float kTwoPi = 6.2831855f;
// The largest duration, speed or distance a rate byte carries.
const float kMaxRate = 30.0f;
const float kMinCoordinate = -1024.0f;
const float kMaxCoordinate = 1023.96875f;

inline Ice::Short packCoordinate(float c) {
    const float v = (c + 1024.0f) * 32.0f;
    if (!(v > 0.0f)) // also NaN
        return 0;
    if (v >= 65535.0f)
        return static_cast<Ice::Short>(static_cast<std::uint16_t>(0xFFFF));
    return static_cast<Ice::Short>(static_cast<std::uint16_t>(static_cast<int>(v)));
}

inline float unpackCoordinate(Ice::Short packed) {
    return static_cast<float>(static_cast<std::uint16_t>(packed)) / 32.0f - 1024.0f;
}

inline Vector packPosition(float x, float y, float z) {
    Vector v;
    v.x = packCoordinate(x);
    v.y = packCoordinate(y);
    v.z = packCoordinate(z);
    return v;
}

inline Vector packPosition(const glm::vec3& p) { return packPosition(p.x, p.y, p.z); }

inline glm::vec3 unpackPosition(const Vector& v) {
    return glm::vec3(unpackCoordinate(v.x), unpackCoordinate(v.y), unpackCoordinate(v.z));
}

// Brings a finite angle into [0, 2pi] by whole turns (2pi itself stays 2pi); anything
// else becomes 0.
inline float normalizeAngle(float a) {
    if (!std::isfinite(a))
        return 0.0f;
    // Far-out angles would take forever turn by turn, and lose all precision anyway.
    if (std::fabs(a) > 64.0f * kTwoPi)
        a = std::fmod(a, kTwoPi);
    while (a > kTwoPi)
        a -= kTwoPi;
    while (a < 0.0f)
        a += kTwoPi;
    return a;
}

inline Ice::Byte packAngle(float radians) {
    const float v = normalizeAngle(radians) * 255.0f / kTwoPi;
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<Ice::Byte>(static_cast<int>(v));
}

inline float unpackAngle(Ice::Byte packed) { return static_cast<float>(packed) / 255.0f * kTwoPi; }

// Durations in seconds, speeds in the beings' speed units, distances in world units.
inline Ice::Byte packRate(float value) {
    if (!(value > 0.0f)) // negative, zero and NaN
        return 0;
    if (value >= kMaxRate)
        return 255;
    return static_cast<Ice::Byte>(static_cast<int>(value * 255.0f / kMaxRate));
}

inline float unpackRate(Ice::Byte packed) { return static_cast<float>(packed) / 255.0f * kMaxRate; }

} // namespace GameContract

#endif
