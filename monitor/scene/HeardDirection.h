// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

struct SharedSource;

namespace corvane::monitor
{

/** Where the listener hears a source of the scene, relative to the head: the direction the
    panner sends it in, turned by the inverse of the head's rotation, as the monitor's sound
    field is (see HeadOrientation). Degrees in the head's frame: azimuth -180..180, positive to
    the head's left; elevation -90..90, positive above the head's horizon.
*/
struct HeardDirection
{
    float azimuthDegrees = 0.0f, elevationDegrees = 0.0f;

    /** A direction in the panner's normalised units (azimuth 0.5 in front, smaller to the left;
        elevation 0.5 on the horizon) heard by a head turned by yaw, pitch and roll (degrees, as
        HeadOrientation has them). */
    static HeardDirection of (float azimuth, float elevation, float yawDegrees, float pitchDegrees, float rollDegrees) noexcept;

    /** A source as the panner sends it: inside 1 m it rises towards overhead, as the panner's
        encoder lifts it. */
    static HeardDirection ofSource (const SharedSource& source, float yawDegrees, float pitchDegrees, float rollDegrees) noexcept;
};

} // namespace corvane::monitor
