// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace corvane::monitor
{

/** Corvane Monitor's parameters, in the order hosts see them. The identifiers are also the LV2
    port symbols and must never change: saved projects find the parameters by them. */
namespace parameterIds
{
    inline constexpr const char* yaw = "yaw";
    inline constexpr const char* pitch = "pitch";
    inline constexpr const char* roll = "roll";
    inline constexpr const char* input = "input";
    inline constexpr const char* gain = "gain";
    inline constexpr const char* bypass = "bypass";
} // namespace parameterIds

/** Ranges and defaults shared by the plug-in formats and the renderer. */
namespace parameterRanges
{
    inline constexpr float yawMin = -180.0f, yawMax = 180.0f;
    inline constexpr float pitchMin = -90.0f, pitchMax = 90.0f;
    inline constexpr float rollMin = -180.0f, rollMax = 180.0f;
    inline constexpr float gainMin = -24.0f, gainMax = 12.0f;
} // namespace parameterRanges

} // namespace corvane::monitor
