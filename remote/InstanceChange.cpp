// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "InstanceChange.h"

#include <cmath>

namespace corvane
{

void InstanceChange::changePosition (const PositionChange& change)
{
    // A whole position makes everything before it irrelevant, unless it is Cartesian and on the
    // vertical axis, where the direction before it is kept.
    const bool keepsEarlierDirection = change.kind == PositionChange::Kind::cartesian && change.isComplete() && std::hypot (*change.parts[0], *change.parts[1]) <= 1.0e-9;

    if (change.isComplete() && !keepsEarlierDirection)
    {
        position.assign (1, change);
        return;
    }

    // Parameter values are set, not moved: a run of them folds into one step exactly. A
    // Cartesian step moves from the position before it (and brings it back onto the sphere),
    // so each is kept.
    if (!position.empty() && position.back().kind == PositionChange::Kind::parameters && change.kind == PositionChange::Kind::parameters)
    {
        auto& last = position.back();

        for (size_t i = 0; i < change.parts.size(); ++i)
            if (change.parts[i])
                last.parts[i] = change.parts[i];

        return;
    }

    position.push_back (change);

    // The oldest go many at a time, so that a long stream costs a constant amount per step.
    if (position.size() > 2 * maxPositionSteps)
        position.erase (position.begin(), position.end() - (std::ptrdiff_t) maxPositionSteps);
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
