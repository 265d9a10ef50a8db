// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cmath>

namespace corvane::glide
{

/** The one-pole glide that every gain of the audio path uses: each sample moves the gain 0.5 %
    of the way to its target, evaluated in double precision and stored as a float.

    Near the target the step can become smaller than half the spacing of floats around the
    gain, so the rounding gives back the gain it started from and the glide would stop short
    for ever. Both rules below therefore land on the target as soon as a step leaves the gain
    unchanged. A step never overshoots: the blend lies between gain and target, and rounding
    to the nearest float cannot pass either of them.
*/

/** The target's part of a step, formed once per run of samples. */
inline double targetShare (float target) noexcept
{
    return (double) target * 0.005;
}

/** One plain step of the recurrence. */
inline float blend (float current, double share) noexcept
{
    return (float) ((double) current * 0.995 + share);
}

/** Within this distance an encoder's gain is taken to have arrived. */
constexpr float encoderTolerance = 1.0e-5f;

/** Within this distance, tested once per block, the output gain is taken to have arrived. */
constexpr float outputGainTolerance = 1.0e-6f;

/** An encoder gain's step: lands on the target within the tolerance or where the step stalls. */
inline float encoderStep (float current, float target, double share) noexcept
{
    if (std::abs (current - target) > encoderTolerance)
    {
        const float next = blend (current, share);

        if (next != current)
            return next;
    }

    return target;
}

/** The output gain's step while it glides (it has no tolerance inside a block). */
inline float outputGainStep (float current, float target, double share) noexcept
{
    const float next = blend (current, share);
    return next == current ? target : next;
}

} // namespace corvane::glide
