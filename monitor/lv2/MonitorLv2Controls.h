// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/MonitorEngine.h"
#include "monitor/lv2/MonitorLv2Ports.h"

#include <array>
#include <cstdint>

namespace corvane::monitor::lv2
{

/** Carries the host's control ports and the head tracker's head to the engine.

    A port is applied when its value changes (every port on the first call), a value that is not
    finite is ignored and the rest is clamped to the port's range. A head from the tracker is
    applied when the endpoint's packed word changes, each axis the tracker has set and moved:
    per axis, the latest of a port change and a tracker message wins. The ports are the host's
    and are never written.

    Audio thread only (the ports belong to the host's audio threading class).
*/
class MonitorLv2Controls
{
public:
    /** port: yawPort..enabledPort; value: the host's memory for it, or null. */
    void connect (uint32_t port, const float* value) noexcept;

    /** Applies whatever changed since the last call. */
    void apply (MonitorEngine& engine, uint64_t packedHead) noexcept;

    /** The head the engine was last given, in degrees: the ports' and the tracker's as they
        combine, each port clamped to its range. */
    float getYawDegrees() const noexcept { return orientation[0]; }
    float getPitchDegrees() const noexcept { return orientation[1]; }

private:
    void applyPort (MonitorEngine& engine, int control, float value) noexcept;

    std::array<const float*, numControls> ports {};
    std::array<float, numControls> applied {};
    std::array<bool, numControls> isApplied {};

    // Yaw, pitch, roll in degrees, as last set by a port or the tracker.
    std::array<float, 3> orientation {};
    bool orientationChanged = false;
    uint64_t lastHead = 0;
};

} // namespace corvane::monitor::lv2
