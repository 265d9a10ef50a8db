// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EditorUnits.h"

#include <algorithm>

namespace corvane::units
{
namespace
{
    float toParameter (double value) { return (float) std::clamp (value, 0.0, 1.0); }
} // namespace

float azimuthDegreesToParameter (double degrees) { return toParameter (0.5 + std::clamp (degrees, -180.0, 180.0) / 360.0); }
double parameterToAzimuthDegrees (float value) { return ((double) value - 0.5) * 360.0 + 0.0; }

float elevationDegreesToParameter (double degrees) { return toParameter (0.5 + std::clamp (degrees, -90.0, 90.0) / 180.0); }
double parameterToElevationDegrees (float value) { return ((double) value - 0.5) * 180.0 + 0.0; }

float metresToParameter (double metres) { return toParameter (metres / 4.0); }
double parameterToMetres (float value) { return (double) value * 4.0; }

float percentToParameter (double percent) { return toParameter (percent / 100.0); }
double parameterToPercent (float value) { return (double) value * 100.0; }

float decibelsToParameter (double decibels) { return toParameter ((decibels + 90.0) / 100.0); }
// In single precision, as the processor reckons it, so that 0.9 reads as exactly 0 dB.
double parameterToDecibels (float value) { return (double) (value * 100.0f - 90.0f); }

} // namespace corvane::units
