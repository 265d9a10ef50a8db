// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

namespace corvane::monitor::lv2
{

/** The port indices, as CorvaneMonitor.ttl.in declares them: the two must agree. */
enum Port : uint32_t
{
    firstInput = 0, // four B-format channels, 0..3
    leftOutput = 4,
    rightOutput = 5,
    yawPort = 6,
    pitchPort = 7,
    rollPort = 8,
    inputPort = 9,
    gainPort = 10,
    enabledPort = 11,
    latencyPort = 12,
    controlInput = 13, // atom sequence: patch messages from the host
    notifyOutput = 14, // atom sequence: patch messages to the host
    numPorts = 15
};

inline constexpr int numInputs = 4;
inline constexpr int numControls = enabledPort - yawPort + 1;

} // namespace corvane::monitor::lv2
