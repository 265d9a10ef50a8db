// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/lv2/MonitorLv2Controls.h"

#include "monitor/processor/MonitorParameterIds.h"
#include "monitor/remote/HeadTrackerEndpoint.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor::lv2
{

namespace
{
    struct Range
    {
        float minimum, maximum;
    };

    // In port order, yaw to enabled; the same ranges as the other formats' parameters.
    constexpr Range ranges[numControls] {
        { parameterRanges::yawMin, parameterRanges::yawMax },
        { parameterRanges::pitchMin, parameterRanges::pitchMax },
        { parameterRanges::rollMin, parameterRanges::rollMax },
        { 0.0f, 1.0f },
        { parameterRanges::gainMin, parameterRanges::gainMax },
        { 0.0f, 1.0f },
    };
} // namespace

void MonitorLv2Controls::connect (uint32_t port, const float* value) noexcept
{
    if (port >= yawPort && port <= enabledPort)
        ports[port - yawPort] = value;
}

void MonitorLv2Controls::apply (MonitorEngine& engine, uint64_t packedHead) noexcept
{
    for (int control = 0; control < numControls; ++control)
    {
        if (ports[(size_t) control] == nullptr)
            continue;

        const float value = *ports[(size_t) control];

        if (!std::isfinite (value) || (isApplied[(size_t) control] && value == applied[(size_t) control]))
            continue;

        applied[(size_t) control] = value;
        isApplied[(size_t) control] = true;
        applyPort (engine, control, std::clamp (value, ranges[control].minimum, ranges[control].maximum));
    }

    // After the ports: of a port change and a tracker message between two runs, the tracker's
    // counts as the later (a head is live input). Only the axes the tracker moved: one that
    // sends pitch alone leaves a yaw set on the port since.
    if (packedHead != lastHead)
    {
        const auto head = HeadTrackerEndpoint::unpack (packedHead);
        const auto before = HeadTrackerEndpoint::unpack (lastHead);
        lastHead = packedHead;

        const auto follow = [this] (int axis, bool has, float angle, bool hadBefore, float angleBefore)
        {
            if (has && (!hadBefore || angle != angleBefore))
            {
                orientation[(size_t) axis] = angle;
                orientationChanged = true;
            }
        };

        follow (0, head.hasYaw, head.yaw, before.hasYaw, before.yaw);
        follow (1, head.hasPitch, head.pitch, before.hasPitch, before.pitch);
        follow (2, head.hasRoll, head.roll, before.hasRoll, before.roll);
    }

    if (orientationChanged)
    {
        engine.setOrientation (orientation[0], orientation[1], orientation[2]);
        orientationChanged = false;
    }
}

void MonitorLv2Controls::applyPort (MonitorEngine& engine, int control, float value) noexcept
{
    switch (control + (int) yawPort)
    {
        case yawPort:
        case pitchPort:
        case rollPort:
            orientation[(size_t) control] = value;
            orientationChanged = true;
            break;
        case inputPort:
            engine.setConvention (value >= 0.5f ? InputConvention::fuMa : InputConvention::ambiX);
            break;
        case gainPort:
            engine.setGainDecibels (value);
            break;
        case enabledPort:
            engine.setBypassed (value < 0.5f);
            break;
        default:
            break;
    }
}

} // namespace corvane::monitor::lv2
