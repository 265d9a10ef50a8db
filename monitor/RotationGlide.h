// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>

namespace corvane::monitor
{

/** Applies a 3x3 rotation to first-order x, y, z, its nine coefficients gliding sample by sample
    (one pole each) towards the latest target, so that a head tracker's steps (50-100 a second)
    turn the field smoothly instead of in clicks. Once every coefficient is within a hair of its
    target the matrix lands there and the samples are rotated by a fixed matrix.
*/
class RotationGlide
{
public:
    using Matrix = std::array<float, 9>;

    /** Sets the glide's time constant. */
    void prepare (double sampleRate) noexcept;

    void setTarget (const Matrix& newTarget) noexcept;

    /** Lands on the target at once. */
    void reset() noexcept;

    /** Rotates numSamples of x, y and z in place. */
    void process (float* x, float* y, float* z, int numSamples) noexcept;

    const Matrix& current() const noexcept { return matrix; }

    static constexpr double timeConstantSeconds = 0.005;

private:
    Matrix matrix { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    Matrix target { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    float coefficient = 0.004f;
    bool gliding = false;
};

} // namespace corvane::monitor
