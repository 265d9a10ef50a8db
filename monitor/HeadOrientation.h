// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "encoder/RelaxedAtomic.h"

#include <array>
#include <cstdint>

namespace corvane::monitor
{

/** The listener's head orientation, written by any thread (a head tracker's, the message thread)
    and read by the audio thread.

    Axes are ambiX's: x forward, y left, z up. Angles in degrees:
    - yaw   -180..180, positive = head turned to the left (about z);
    - pitch  -90..90,  positive = looking up (about the head's y axis, nose rising);
    - roll  -180..180, positive = tilted towards the right ear, right ear down (about the head's
      x axis).
    The order is yaw, then pitch, then roll, each about the head's axes as the previous turns
    left them (intrinsic z-y'-x''). A quaternion (w x y z) in the same axes, turning the head's
    frame into the world's, sets the same orientation.

    The orientation is held as one quaternion packed into a single 64-bit atomic (four 16-bit
    components, 0.004 degree steps), so a reader can never see half of one orientation and half
    of another, and neither side ever waits.
*/
class HeadOrientation
{
public:
    using Matrix = std::array<float, 9>;

    struct YawPitchRoll
    {
        float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    };

    /** The angles, in the order and axes above, of a quaternion (w x y z, any non-zero length).
        At pitch +-90 yaw and roll turn about the same axis; roll is then 0. */
    static YawPitchRoll toYawPitchRoll (double w, double x, double y, double z) noexcept;

    /** The quaternion (w x y z) of the angles, in the order and axes above. */
    static std::array<double, 4> toQuaternion (float yawDegrees, float pitchDegrees, float rollDegrees) noexcept;

    void setYawPitchRoll (float yawDegrees, float pitchDegrees, float rollDegrees) noexcept;

    /** Any non-zero length; non-finite or zero quaternions are ignored. */
    void setQuaternion (float w, float x, float y, float z) noexcept;

    /** The matrix that turns the sound field's x, y, z (as the world has them) into the head's
        frame: the inverse of the head's rotation. Row-major, rows and columns in x, y, z order. */
    Matrix fieldRotation() const noexcept;

private:
    static uint64_t pack (double w, double x, double y, double z) noexcept;

    // The identity: w = 1.
    RelaxedAtomic<uint64_t> packed { pack (1.0, 0.0, 0.0, 0.0) };
};

} // namespace corvane::monitor
