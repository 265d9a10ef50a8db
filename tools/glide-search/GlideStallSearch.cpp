// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Searches every float target t in [-0.5, 0.5] (the range of every target an encoder gets from
// directions and the distance law) for a glide step that rounds back to the gain it started
// from while the gain is still outside the encoders' tolerance. For each target it steps from
// the gains closest to the target outside the tolerance, on both sides, where a step is
// smallest; the spacing of floats never grows within the range, so farther gains only take
// larger steps. It also checks that a step from any finite float onto itself stays there.
//
// Usage: corvane-glide-search [gains per side, default 5]. Takes a few minutes.

#include "encoder/Glide.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

using namespace corvane;

namespace
{
float floatFromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

bool outside (float g, float t)
{
    return std::abs (g - t) > glide::encoderTolerance;
}
} // namespace

int main (int argc, char** argv)
{
    const int gainsPerSide = argc > 1 ? std::atoi (argv[1]) : 5;
    const std::uint32_t half = 0x3f000000u; // 0.5f

    unsigned long long targets = 0, steps = 0, stalls = 0, overshoots = 0;
    double smallestStep = 1e30; // in float spacings at the gain

    for (std::uint32_t bits = 0; bits <= half; ++bits)
    {
        for (const float sign : { 1.0f, -1.0f })
        {
            if (bits == 0 && sign < 0.0f)
                continue;

            const float t = sign * floatFromBits (bits);
            const double share = glide::targetShare (t);
            ++targets;

            for (const float away : { 1.0f, -1.0f })
            {
                float g = t + away * glide::encoderTolerance;
                while (outside (g, t))
                    g = std::nextafter (g, t);
                while (!outside (g, t))
                    g = std::nextafter (g, away);

                for (int j = 0; j < gainsPerSide && std::abs (g) <= 0.5f; ++j, g = std::nextafter (g, away))
                {
                    const float next = glide::blend (g, share);
                    ++steps;

                    if (next == g && stalls++ < 10)
                        std::printf ("stall: target %.9g, gain %.9g\n", (double) t, (double) g);

                    if ((away > 0.0f && next < t) || (away < 0.0f && next > t))
                        ++overshoots;

                    const double spacing = std::abs ((double) std::nextafter (g, t) - (double) g);
                    smallestStep = std::fmin (smallestStep, std::abs ((double) next - (double) g) / spacing);
                }
            }
        }
    }

    unsigned long long unsteady = 0;

    for (std::uint64_t bits = 0; bits <= 0xffffffffull; ++bits)
    {
        const float t = floatFromBits ((std::uint32_t) bits);

        if (std::isfinite (t) && glide::blend (t, glide::targetShare (t)) != t)
            ++unsteady;
    }

    std::printf ("%llu targets in [-0.5, 0.5], %llu steps from gains just outside the tolerance: "
                 "%llu stalls, %llu overshoots, smallest step %.3f float spacings\n",
                 targets,
                 steps,
                 stalls,
                 overshoots,
                 smallestStep);
    std::printf ("finite floats that a step onto themselves moves: %llu\n", unsteady);
    return stalls == 0 && overshoots == 0 && unsteady == 0 ? 0 : 1;
}
