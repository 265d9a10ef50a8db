// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AdmCoordinates.h"

#include <algorithm>
#include <cmath>

namespace corvane::adm
{
namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double radiansPerDegree = pi / 180.0;

    float toParameter (double value) { return (float) std::clamp (value, 0.0, 1.0); }

    /** Adds 0 so that a negative zero reads as 0 in replies. */
    double withoutNegativeZero (double value) { return value + 0.0; }
} // namespace

Cartesian toCartesian (const Polar& position)
{
    const double a = position.azimuth * radiansPerDegree;
    const double e = position.elevation * radiansPerDegree;
    const double d = position.distance;
    return { -d * std::cos (e) * std::sin (a), d * std::cos (e) * std::cos (a), d * std::sin (e) };
}

Polar toPolar (const Cartesian& position, const Polar& keepDirection)
{
    const double d = std::sqrt (position.x * position.x + position.y * position.y + position.z * position.z);

    if (!(d > 1.0e-9))
        return { keepDirection.azimuth, keepDirection.elevation, 0.0 };

    // Straight up or down has no azimuth of its own either.
    const double horizontal = std::sqrt (position.x * position.x + position.y * position.y);
    const double azimuth = horizontal > 1.0e-9 ? std::atan2 (-position.x, position.y) / radiansPerDegree : keepDirection.azimuth;
    const double elevation = std::asin (std::clamp (position.z / d, -1.0, 1.0)) / radiansPerDegree;
    return { withoutNegativeZero (azimuth), withoutNegativeZero (elevation), d };
}

Polar limited (const Polar& position)
{
    return { std::clamp (position.azimuth, -180.0, 180.0),
             std::clamp (position.elevation, -90.0, 90.0),
             std::clamp (position.distance, 0.0, 1.0) };
}

Cartesian limited (const Cartesian& position)
{
    Cartesian c { std::clamp (position.x, -1.0, 1.0), std::clamp (position.y, -1.0, 1.0), std::clamp (position.z, -1.0, 1.0) };
    const double d = std::sqrt (c.x * c.x + c.y * c.y + c.z * c.z);

    if (d > 1.0)
    {
        c.x /= d;
        c.y /= d;
        c.z /= d;
    }

    return c;
}

float azimuthToParameter (double admDegrees)
{
    return toParameter (0.5 - std::clamp (admDegrees, -180.0, 180.0) / 360.0);
}

double parameterToAzimuth (float value)
{
    return withoutNegativeZero (-((double) value - 0.5) * 360.0);
}

float elevationToParameter (double degrees)
{
    return toParameter (0.5 + std::clamp (degrees, -90.0, 90.0) / 180.0);
}

double parameterToElevation (float value)
{
    return withoutNegativeZero (((double) value - 0.5) * 180.0);
}

float distanceToParameter (double normalisedDistance)
{
    return toParameter (normalisedDistance);
}

double parameterToDistance (float value)
{
    return (double) value;
}

float gainToParameter (double linear)
{
    if (!(linear > 0.0))
        return 0.0f;

    return toParameter ((20.0 * std::log10 (linear) + 90.0) / 100.0);
}

double parameterToGain (float value)
{
    // The processor's own gain, in its single precision: 0.9 is exactly 1.
    return (double) std::pow (10.0f, (value * 100.0f - 90.0f) * 0.05f);
}

} // namespace corvane::adm
