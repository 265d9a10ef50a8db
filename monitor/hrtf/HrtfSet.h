// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace corvane::monitor
{

/** A set of head-related impulse responses as measured: both ears' responses for a list of
    source directions, at the set's own sample rate.

    Directions are in degrees as an HRTF file gives them: azimuth counter-clockwise seen from
    above (positive to the listener's left, like ambiX's Y), elevation positive upwards.
    responses holds, direction by direction, the left ear's taps then the right ear's.
*/
struct HrtfSet
{
    double sampleRate = 0.0;
    int taps = 0;
    std::vector<double> azimuth, elevation;
    std::vector<float> responses;

    /** What the file calls itself (its title or database and listener), for the editor. */
    std::string name;

    enum Ear
    {
        left = 0,
        right = 1
    };

    int numDirections() const noexcept { return (int) azimuth.size(); }

    const float* response (int direction, int ear) const noexcept
    {
        return responses.data() + ((std::size_t) direction * 2 + (std::size_t) ear) * (std::size_t) taps;
    }

    float* response (int direction, int ear) noexcept
    {
        return responses.data() + ((std::size_t) direction * 2 + (std::size_t) ear) * (std::size_t) taps;
    }
};

} // namespace corvane::monitor
