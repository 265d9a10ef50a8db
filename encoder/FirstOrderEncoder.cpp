// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FirstOrderEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvane
{

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float pi = 3.1415927f;
constexpr float fumaWWeight = 0.70710677f;
constexpr float glideTolerance = 1.0e-5f;

/** One step of the per-sample one-pole glide; lands exactly on the target once within tolerance. */
inline float glideTowards (float current, float target) noexcept
{
    if (std::abs (current - target) > glideTolerance)
        return (float) ((double) current * 0.995 + (double) target * 0.005);

    return target;
}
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
    cosAzimuth = std::cos (angle);
    sinAzimuth = std::sin (angle);
    updateTargets();
}

void FirstOrderEncoder::setElevation (float halfTurns) noexcept
{
    const float angle = halfTurns * pi;
    cosElevation = std::cos (angle);
    sinElevation = std::sin (angle);
    updateTargets();
}

void FirstOrderEncoder::setDistance (float newDistance) noexcept
{
    distance = newDistance;

    const float r = newDistance * 10.0f;
    const float rawGain = r < 1.0f ? 1.0f : 1.0f / std::pow (r, attenuationExponent.load());
    distanceGain = (float) ((double) rawGain * 0.5);

    updateTargets();
}

void FirstOrderEncoder::setDistanceAttenuationFactor (float exponent) noexcept
{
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

template <int numEncoders>
void FirstOrderEncoder::stepGlides (FirstOrderEncoder* const* encoders, const float (*targets)[4], Ramps* ramps, int length) noexcept
{
    constexpr int numGlides = numEncoders * 4;
    float gains[numGlides], goals[numGlides];
    double goalShares[numGlides];

    for (int g = 0; g < numGlides; ++g)
    {
        gains[g] = encoders[g / 4]->currentGains[g % 4];
        goals[g] = targets[g / 4][g % 4];
        goalShares[g] = (double) goals[g] * 0.005;
    }

    // Every glide is independent of the others; stepping them all for one sample before the
    // next lets the processor overlap their latencies.
    for (int i = 0; i < length; ++i)
    {
        for (int g = 0; g < numGlides; ++g)
        {
            const float blended = (float) ((double) gains[g] * 0.995 + goalShares[g]);
            gains[g] = std::abs (gains[g] - goals[g]) > glideTolerance ? blended : goals[g];
            ramps[g / 4][g % 4][i] = gains[g];
        }
    }

    for (int g = 0; g < numGlides; ++g)
        encoders[g / 4]->currentGains[g % 4] = gains[g];
}

template <bool adding>
void FirstOrderEncoder::encode (const float* input, float* const* outputs, int numSamples) noexcept
{
    const int n = std::min (numSamples, maxBlockSize);

    if (n <= 0)
        return;

    // Everything below reads the copy, so the input may be one of the outputs.
    std::memcpy (inputCopy, input, (size_t) n * sizeof (float));

    Ramps ramps[1];
    FirstOrderEncoder* self[1] { this };

    for (int start = 0; start < n; start += runLength)
    {
        const int length = std::min (runLength, n - start);
        const float* x = inputCopy + start;
        float targets[1][4];

        if (loadTargets (targets[0]))
        {
            for (int k = 0; k < 4; ++k)
            {
                // Landing exactly on the target, as the glide does (this also settles -0 vs +0).
                const float gain = currentGains[k] = targets[0][k];
                float* out = outputs[k] + start;

                for (int i = 0; i < length; ++i)
                    out[i] = adding ? out[i] + gain * x[i] : gain * x[i];
            }

            continue;
        }

        stepGlides<1> (self, targets, ramps, length);

        for (int k = 0; k < 4; ++k)
        {
            const float* ramp = ramps[0][k];
            float* out = outputs[k] + start;

            for (int i = 0; i < length; ++i)
                out[i] = adding ? out[i] + ramp[i] * x[i] : ramp[i] * x[i];
        }
    }
}

void FirstOrderEncoder::encodePair (FirstOrderEncoder& first, const float* firstInput,
                                    FirstOrderEncoder& second, const float* secondInput,
                                    float* const* outputs, int numSamples) noexcept
{
    const int n = std::min (numSamples, maxBlockSize);

    if (n <= 0)
        return;

    std::memcpy (first.inputCopy, firstInput, (size_t) n * sizeof (float));
    std::memcpy (second.inputCopy, secondInput, (size_t) n * sizeof (float));

    Ramps ramps[2];
    FirstOrderEncoder* encoders[2] { &first, &second };

    for (int start = 0; start < n; start += runLength)
    {
        const int length = std::min (runLength, n - start);
        const float* x1 = first.inputCopy + start;
        const float* x2 = second.inputCopy + start;
        float targets[2][4];

        const bool firstSettled = first.loadTargets (targets[0]);
        const bool secondSettled = second.loadTargets (targets[1]);

        if (firstSettled && secondSettled)
        {
            for (int k = 0; k < 4; ++k)
            {
                const float g1 = first.currentGains[k] = targets[0][k];
                const float g2 = second.currentGains[k] = targets[1][k];
                float* out = outputs[k] + start;

                // The first source's product is rounded before the second is added, exactly
                // as replacing and then adding would.
                for (int i = 0; i < length; ++i)
                    out[i] = g1 * x1[i] + g2 * x2[i];
            }

            continue;
        }

        stepGlides<2> (encoders, targets, ramps, length);

        for (int k = 0; k < 4; ++k)
        {
            const float* r1 = ramps[0][k];
            const float* r2 = ramps[1][k];
            float* out = outputs[k] + start;

            for (int i = 0; i < length; ++i)
                out[i] = r1[i] * x1[i] + r2[i] * x2[i];
        }
    }
}

} // namespace corvane
