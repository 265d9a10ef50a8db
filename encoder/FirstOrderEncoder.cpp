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
    for (auto& target : xyzTargets)
        target = 0.0f;
}

void FirstOrderEncoder::setAzimuth (float turns) noexcept
{
    const float angle = turns * twoPi;

    // Beyond about 5e37 turns the angle overflows, and the cosine of infinity is no number.
    if (!std::isfinite (angle))
        return;

    cosAzimuth = std::cos (angle);
    sinAzimuth = std::sin (angle);
    updateTargets();
}

void FirstOrderEncoder::setElevation (float halfTurns) noexcept
{
    const float angle = halfTurns * pi;

    if (!std::isfinite (angle))
        return;

    cosElevation = std::cos (angle);
    sinElevation = std::sin (angle);
    updateTargets();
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

    updateTargets();
}

void FirstOrderEncoder::setDistanceAttenuationFactor (float exponent) noexcept
{
    if (!std::isfinite (exponent))
        return;

    attenuationExponent = exponent;
    updateTargets();
}

void FirstOrderEncoder::setOutputConfig (OutputConfig config) noexcept
{
    const bool isAmbix = config == ambix;
    wWeight = isAmbix ? 1.0f : fumaWWeight;

    // ambiX (ACN): W Y Z X; FuMa: W X Y Z.
    const int ambixMap[3] { 1, 2, 0 };
    const int fumaMap[3] { 0, 1, 2 };

    for (int slot = 0; slot < 3; ++slot)
        outputMap[slot] = isAmbix ? ambixMap[slot] : fumaMap[slot];

    updateTargets();
}

float FirstOrderEncoder::getTargetOfOutput (int output) const noexcept
{
    if (output == 0)
        return wTarget;

    return xyzTargets[outputMap[output - 1].load()];
}

void FirstOrderEncoder::updateTargets() noexcept
{
    const float gain = distanceGain;
    const float cosEl = cosElevation;

    wTarget = wWeight * gain;
    xyzTargets[0] = cosAzimuth * cosEl * gain;
    xyzTargets[1] = sinAzimuth * cosEl * gain;
    xyzTargets[2] = sinElevation * gain;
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

    for (int k = 0; k < 4; ++k)
    {
        targets[k] = getTargetOfOutput (k);
        settled = settled && currentGains[k] == targets[k];
    }

    return settled;
}

template <bool adding>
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
