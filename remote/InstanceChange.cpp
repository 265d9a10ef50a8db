// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "InstanceChange.h"

namespace corvane
{

void InstanceChange::changePosition (const PositionChange& change)
{
    // A whole position makes everything before it irrelevant.
    if (change.isComplete())
    {
        position.assign (1, change);
        return;
    }

    if (!position.empty() && position.back().kind == change.kind)
    {
        auto& last = position.back();

        for (size_t i = 0; i < change.parts.size(); ++i)
            if (change.parts[i])
                last.parts[i] = change.parts[i];

        return;
    }

    position.push_back (change);

    if (position.size() > maxPositionSteps)
        position.erase (position.begin());
}

void InstanceChange::mergeFrom (const InstanceChange& later)
{
    for (const auto& step : later.position)
        changePosition (step);

    if (later.width)
        width = later.width;
    if (later.gain)
        gain = later.gain;
    if (later.outputConfig)
        outputConfig = later.outputConfig;
    if (later.attenuation)
        attenuation = later.attenuation;
    if (later.showInScene)
        showInScene = later.showInScene;
}

bool InstanceChange::isEmpty() const
{
    return position.empty() && !width && !gain && !outputConfig && !attenuation && !showInScene;
}

} // namespace corvane
