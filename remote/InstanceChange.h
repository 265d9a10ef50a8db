// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <optional>
#include <vector>

namespace corvane
{

/** A change of position that remote messages asked for. Either parameter values (normalised
    Azimuth, Elevation, Distance) or ADM-OSC Cartesian coordinates (x, y, z); each part may be
    absent, which keeps that part as it is.
*/
struct PositionChange
{
    enum class Kind
    {
        parameters,
        cartesian
    };

    Kind kind = Kind::parameters;
    std::array<std::optional<double>, 3> parts;

    bool isComplete() const { return parts[0] && parts[1] && parts[2]; }
};

/** Everything that remote messages want changed on one instance since the changes were last
    applied, each to its last value. The position keeps its steps in order, since a Cartesian
    part is only meaningful against the position before it; runs of parameter values fold into
    one step, and a whole position that does not depend on the one before replaces them all,
    so that applying the steps at once ends where applying them one by one would.
*/
class InstanceChange
{
public:
    /** At least this many of the latest steps are kept, at most twice as many; the oldest go
        beyond that. Only a stream of single Cartesian parts, or one alternating between the two
        kinds, faster than the message thread turns, gets there.
    */
    static constexpr size_t maxPositionSteps = 16;

    void changePosition (const PositionChange& change);

    /** Takes a later change over this one. */
    void mergeFrom (const InstanceChange& later);

    bool isEmpty() const;

    std::vector<PositionChange> position;
    std::optional<float> width;      // normalised Width
    std::optional<float> gain;       // normalised Gain
    std::optional<int> outputConfig; // 0 FuMa, 1 ambiX
    std::optional<int> attenuation;  // 0..5
    std::optional<bool> showInScene;
};

} // namespace corvane
