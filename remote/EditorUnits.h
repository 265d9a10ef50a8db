// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace corvane::units
{

// The editor's units and signs, to and from the normalised parameters: Azimuth in degrees
// (-180..180, positive to the right), Elevation in degrees (-90..90), Distance in metres
// (0..4), Width in percent (0..100) and Gain in decibels (-90..+10). Incoming values are
// limited to the range.
float azimuthDegreesToParameter (double degrees);
double parameterToAzimuthDegrees (float value);
float elevationDegreesToParameter (double degrees);
double parameterToElevationDegrees (float value);
float metresToParameter (double metres);
double parameterToMetres (float value);
float percentToParameter (double percent);
double parameterToPercent (float value);
float decibelsToParameter (double decibels);
double parameterToDecibels (float value);

} // namespace corvane::units
