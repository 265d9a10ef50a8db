// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/RotationGlide.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor
{

namespace
{
    constexpr float arrived = 1.0e-6f;
}

void RotationGlide::prepare (double sampleRate) noexcept
{
    coefficient = (float) (1.0 - std::exp (-1.0 / (timeConstantSeconds * sampleRate)));
}

void RotationGlide::setTarget (const Matrix& newTarget) noexcept
{
    if (newTarget != target)
    {
        target = newTarget;
        gliding = true;
    }
}

void RotationGlide::reset() noexcept
{
    matrix = target;
    gliding = false;
}

void RotationGlide::process (float* x, float* y, float* z, int numSamples) noexcept
{
    Matrix m = matrix;
    int i = 0;

    for (; i < numSamples && gliding; ++i)
    {
        float distance = 0.0f;
        bool moved = false;

        for (size_t k = 0; k < 9; ++k)
        {
            const float next = m[k] + (target[k] - m[k]) * coefficient;
            moved = moved || next != m[k];
            m[k] = next;
            distance = std::max (distance, std::abs (target[k] - m[k]));
        }

        // Near a coefficient of 1 a step of a few millionths rounds away before the distance
        // falls below a hair: once no coefficient moves any more, the glide has arrived too.
        if (distance < arrived || !moved)
        {
            m = target;
            gliding = false;
        }

        const float xi = x[i], yi = y[i], zi = z[i];
        x[i] = m[0] * xi + m[1] * yi + m[2] * zi;
        y[i] = m[3] * xi + m[4] * yi + m[5] * zi;
        z[i] = m[6] * xi + m[7] * yi + m[8] * zi;
    }

    // Arrived: one matrix for the rest, a loop the compiler vectorises.
    const Matrix still = m;

    for (; i < numSamples; ++i)
    {
        const float xi = x[i], yi = y[i], zi = z[i];
        x[i] = still[0] * xi + still[1] * yi + still[2] * zi;
        y[i] = still[3] * xi + still[4] * yi + still[5] * zi;
        z[i] = still[6] * xi + still[7] * yi + still[8] * zi;
    }

    matrix = m;
}

} // namespace corvane::monitor
