// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cmath>

namespace corvane::monitor
{

/** The first-order ambiX (SN3D, W Y Z X) gains of a plane wave from a direction in degrees,
    azimuth positive to the left, as Corvane's encoder gives them. */
inline std::array<double, 4> ambixGains (double azimuthDegrees, double elevationDegrees) noexcept
{
    const double pi = 3.14159265358979323846;
    const double a = azimuthDegrees * (pi / 180.0), e = elevationDegrees * (pi / 180.0);
    return { 1.0, std::sin (a) * std::cos (e), std::sin (e), std::cos (a) * std::cos (e) };
}

} // namespace corvane::monitor
