// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FirstOrderEncoder.h"

#include "Glide.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace corvane
{

namespace
{
    constexpr float twoPi = 6.2831855f;
    constexpr float pi = 3.1415927f;
    constexpr float fumaWWeight = 0.70710677f;
} // namespace

FirstOrderEncoder::FirstOrderEncoder() noexcept
{
    setOutputConfig (fuma);
    attenuationExponent = 1.0f;
    setDistance (1.0f);

    // The directional targets start silent: the owner sets the angles before any audio runs.
    directionSilent = true;
}

void FirstOrderEncoder::setAzimuth (float turns) noexcept
{
    const float angle = turns * twoPi;

    // Beyond about 5e37 turns the angle overflows, and the cosine of infinity is no number.
    if (!std::isfinite (angle))
        return;

    azimuth = Angle { std::cos (angle), std::sin (angle) };
    directionSilent = false;
}

void FirstOrderEncoder::setElevation (float halfTurns) noexcept
{
    const float angle = halfTurns * pi;

    if (!std::isfinite (angle))
        return;

    elevation = Angle { std::cos (angle), std::sin (angle) };
    directionSilent = false;
}

void FirstOrderEncoder::setDistance (float newDistance) noexcept
{
    if (!std::isfinite (newDistance))
        return;

    distance = newDistance;

    const float r = newDistance * 10.0f;
    const float rawGain = r < 1.0f ? 1.0f : 1.0f / std::pow (r, attenuationExponent.load());

    // A negative exponent (a hand-edited attenuation choice) makes the law grow with distance,
    // far enough to overflow; the gain then stays at the largest float.
    distanceGain = std::min ((float) ((double) rawGain * 0.5), FLT_MAX);
    directionSilent = false;
}

void FirstOrderEncoder::setDistanceAttenuationFactor (float exponent) noexcept
{
    if (!std::isfinite (exponent))
        return;

    attenuationExponent = exponent;
    directionSilent = false;
}

void FirstOrderEncoder::setOutputConfig (OutputConfig config) noexcept
{
    outputConfig = config;
    directionSilent = false;
}

FirstOrderEncoder::Components FirstOrderEncoder::getComponents() const noexcept
{
    // Every setting is read once, and each angle whole: its cosine and sine always belong to
    // the same angle.
    const bool isAmbix = outputConfig == ambix;
    const float gain = distanceGain;
    const Angle az = azimuth;
    const Angle el = elevation;

    Components c;
    c.isAmbix = isAmbix;
    c.w = (isAmbix ? 1.0f : fumaWWeight) * gain;

    if (directionSilent)
    {
        c.xyz[0] = c.xyz[1] = c.xyz[2] = 0.0f;
        return c;
    }

    c.xyz[0] = az.cosine * el.cosine * gain;
    c.xyz[1] = az.sine * el.cosine * gain;
    c.xyz[2] = el.sine * gain;
    return c;
}

float FirstOrderEncoder::getXyzTarget (int component) const noexcept
{
    return getComponents().xyz[component];
}

FirstOrderEncoder::Targets FirstOrderEncoder::getTargets() const noexcept
{
    const auto c = getComponents();

    // ambiX (ACN): W Y Z X; FuMa: W X Y Z.
    const int xyzOfOutput[3] { c.isAmbix ? 1 : 0, c.isAmbix ? 2 : 1, c.isAmbix ? 0 : 2 };

    Targets targets;
    targets.outputs[0] = c.w;

    for (int k = 1; k < 4; ++k)
        targets.outputs[k] = c.xyz[xyzOfOutput[k - 1]];

    return targets;
}

void FirstOrderEncoder::encodeReplacing (const float* input, float* const* outputs, int numSamples) noexcept
{
    encode<false> (input, outputs, numSamples);
}

void FirstOrderEncoder::encodeAdding (const float* input, float* const* outputs, int numSamples) noexcept
{
    encode<true> (input, outputs, numSamples);
}

bool FirstOrderEncoder::loadTargets (float targets[4]) const noexcept
{
    bool settled = true;

    const Targets current = getTargets();

    for (int k = 0; k < 4; ++k)
    {
        targets[k] = current.outputs[k];
        settled = settled && currentGains[k] == targets[k];
    }

    return settled;
}

template<bool adding>
void FirstOrderEncoder::encode (const float* input, float* const* outputs, int numSamples) noexcept
{
    const int n = std::min (numSamples, maxBlockSize);

    for (int start = 0; start < n; start += runLength)
    {
        const int length = std::min (runLength, n - start);

        // Everything below reads this copy of the run, so the input may be one of the outputs.
        float x[runLength];
        std::memcpy (x, input + start, (size_t) length * sizeof (float));

        float targets[4];
        const bool settled = loadTargets (targets);
        double shares[4];

        for (int k = 0; k < 4; ++k)
            shares[k] = glide::targetShare (targets[k]);

        for (int k = 0; k < 4; ++k)
        {
            float* out = outputs[k] + start;

            if (settled)
            {
                // Landing exactly on the target, as the glide does (this also settles -0 vs +0).
                const float gain = currentGains[k] = targets[k];

                for (int i = 0; i < length; ++i)
                    out[i] = adding ? out[i] + gain * x[i] : gain * x[i];

                continue;
            }

            float gain = currentGains[k];

            for (int i = 0; i < length; ++i)
            {
                gain = glide::encoderStep (gain, targets[k], shares[k]);
                out[i] = adding ? out[i] + gain * x[i] : gain * x[i];
            }

            currentGains[k] = gain;
        }
    }
}

} // namespace corvane
