// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/scene/HeardDirection.h"

#include "monitor/HeadOrientation.h"
#include "scene/SharedSceneView.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor
{

HeardDirection HeardDirection::of (float azimuth, float elevation, float yawDegrees, float pitchDegrees, float rollDegrees) noexcept
{
    constexpr double pi = 3.14159265358979323846;

    // The panner's turns: its azimuth 0.25 lies 90 degrees to the left (ambiX's +y).
    const double around = (0.5 - (double) azimuth) * 2.0 * pi;
    const double up = ((double) elevation - 0.5) * pi;
    const double world[3] { std::cos (up) * std::cos (around), std::cos (up) * std::sin (around), std::sin (up) };

    // The same rotation as the sound field's, so that a dot sits where the source is heard.
    HeadOrientation head;
    head.setYawPitchRoll (yawDegrees, pitchDegrees, rollDegrees);
    const auto m = head.fieldRotation();
    double heard[3];

    for (int row = 0; row < 3; ++row)
        heard[row] = (double) m[(size_t) (3 * row)] * world[0] + (double) m[(size_t) (3 * row + 1)] * world[1] + (double) m[(size_t) (3 * row + 2)] * world[2];

    const double horizontal = std::hypot (heard[0], heard[1]);
    HeardDirection direction;
    direction.azimuthDegrees = horizontal > 1.0e-9 ? (float) (std::atan2 (heard[1], heard[0]) * 180.0 / pi) : 0.0f;
    direction.elevationDegrees = (float) (std::atan2 (heard[2], horizontal) * 180.0 / pi);
    return direction;
}

HeardDirection HeardDirection::ofSource (const SharedSource& source, float yawDegrees, float pitchDegrees, float rollDegrees) noexcept
{
    // As the panner's processor: inside a quarter of the distance range the floor of the
    // elevation rises to overhead at distance 0.
    const float floor = source.distance < 0.25f ? (0.25f - source.distance) * 4.0f : 0.0f;
    return of (source.azimuth, std::max (source.elevation, floor), yawDegrees, pitchDegrees, rollDegrees);
}

} // namespace corvane::monitor
