// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/HeadOrientation.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor
{

namespace
{
    constexpr double scale = 32767.0;

    struct Quaternion
    {
        double w, x, y, z;

        Quaternion operator* (const Quaternion& o) const noexcept
        {
            return { w * o.w - x * o.x - y * o.y - z * o.z,
                     w * o.x + x * o.w + y * o.z - z * o.y,
                     w * o.y - x * o.z + y * o.w + z * o.x,
                     w * o.z + x * o.y - y * o.x + z * o.w };
        }
    };

    Quaternion aboutAxis (double degrees, int axis) noexcept
    {
        const double half = degrees * 3.14159265358979323846 / 360.0;
        Quaternion q { std::cos (half), 0.0, 0.0, 0.0 };
        (axis == 0 ? q.x : axis == 1 ? q.y
                                     : q.z) = std::sin (half);
        return q;
    }

    uint64_t component (double value) noexcept
    {
        return (uint64_t) (uint16_t) (int16_t) std::lround (value * scale);
    }

    double unpackComponent (uint64_t packed, int index) noexcept
    {
        return (double) (int16_t) (uint16_t) (packed >> (16 * index)) / scale;
    }
} // namespace

uint64_t HeadOrientation::pack (double w, double x, double y, double z) noexcept
{
    return component (w) | (component (x) << 16) | (component (y) << 32) | (component (z) << 48);
}

void HeadOrientation::setYawPitchRoll (float yawDegrees, float pitchDegrees, float rollDegrees) noexcept
{
    if (!std::isfinite (yawDegrees) || !std::isfinite (pitchDegrees) || !std::isfinite (rollDegrees))
        return;

    // Looking up turns the nose from x towards z: negative about y (which points left).
    const auto q = toQuaternion (yawDegrees, pitchDegrees, rollDegrees);
    packed.store (pack (q[0], q[1], q[2], q[3]));
}

void HeadOrientation::setQuaternion (float w, float x, float y, float z) noexcept
{
    const double norm = std::sqrt ((double) w * w + (double) x * x + (double) y * y + (double) z * z);

    if (!std::isfinite (norm) || norm < 1.0e-6)
        return;

    packed.store (pack (w / norm, x / norm, y / norm, z / norm));
}

std::array<double, 4> HeadOrientation::toQuaternion (float yawDegrees, float pitchDegrees, float rollDegrees) noexcept
{
    const Quaternion q = aboutAxis (yawDegrees, 2) * aboutAxis (-pitchDegrees, 1) * aboutAxis (rollDegrees, 0);
    return { q.w, q.x, q.y, q.z };
}

HeadOrientation::YawPitchRoll HeadOrientation::toYawPitchRoll (double w, double x, double y, double z) noexcept
{
    const double norm = std::sqrt (w * w + x * x + y * y + z * z);

    if (!std::isfinite (norm) || norm < 1.0e-6)
        return {};

    w /= norm;
    x /= norm;
    y /= norm;
    z /= norm;

    constexpr double degrees = 180.0 / 3.14159265358979323846;
    // q = yaw about z * (-pitch) about y * roll about x.
    const double sinPitch = std::clamp (2.0 * (w * y - z * x), -1.0, 1.0);

    if (std::abs (sinPitch) > 0.999999)
    {
        // Gimbal lock: the whole turn about the vertical goes to yaw.
        const double yaw = 2.0 * std::atan2 (z, w) * degrees;
        return { (float) std::remainder (yaw, 360.0), (float) (-std::copysign (90.0, sinPitch)), 0.0f };
    }

    return { (float) (std::atan2 (2.0 * (w * z + x * y), 1.0 - 2.0 * (y * y + z * z)) * degrees),
             (float) (-std::asin (sinPitch) * degrees),
             (float) (std::atan2 (2.0 * (w * x + y * z), 1.0 - 2.0 * (x * x + y * y)) * degrees) };
}

HeadOrientation::Matrix HeadOrientation::fieldRotation() const noexcept
{
    const uint64_t bits = packed.load();
    double w = unpackComponent (bits, 0), x = unpackComponent (bits, 1), y = unpackComponent (bits, 2), z = unpackComponent (bits, 3);
    // The 16-bit steps leave the length a little off one.
    const double norm = std::sqrt (w * w + x * x + y * y + z * z);
    w /= norm;
    x /= norm;
    y /= norm;
    z /= norm;

    // The head's rotation R (head frame to world), transposed.
    const double r[3][3] = { { 1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y - w * z), 2.0 * (x * z + w * y) },
                             { 2.0 * (x * y + w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z - w * x) },
                             { 2.0 * (x * z - w * y), 2.0 * (y * z + w * x), 1.0 - 2.0 * (x * x + y * y) } };
    Matrix m;

    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m[(size_t) (row * 3 + col)] = (float) r[col][row];

    return m;
}

} // namespace corvane::monitor
