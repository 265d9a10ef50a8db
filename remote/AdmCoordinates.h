// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace corvane::adm
{

/** A position as ADM-OSC states it: azimuth in degrees with positive to the LEFT, elevation in
    degrees with positive up, and a normalised distance where 1 is the reference sphere.
*/
struct Polar
{
    double azimuth = 0.0;
    double elevation = 0.0;
    double distance = 1.0;
};

/** ADM-OSC's Cartesian position: x from left (-1) to right (+1), y from back (-1) to front
    (+1), z from bottom (-1) to top (+1).
*/
struct Cartesian
{
    double x = 0.0;
    double y = 1.0;
    double z = 0.0;
};

Cartesian toCartesian (const Polar& position);

/** The polar form of a Cartesian position. At the centre the direction is undefined, so the
    direction of `keepDirection` is kept there.
*/
Polar toPolar (const Cartesian& position, const Polar& keepDirection);

/** Limits every value to the range ADM-OSC gives it: angles to +-180 and +-90 degrees, the
    distance to 0..1.
*/
Polar limited (const Polar& position);

/** Limits each coordinate to -1..1 and the whole to the unit sphere, keeping its direction. */
Cartesian limited (const Cartesian& position);

// Between ADM-OSC's units and Corvane's normalised parameters (0..1). Corvane's azimuth is
// positive to the right, ADM-OSC's to the left; its distance 0..1 spans Corvane's 0 to 4 m.
// Incoming values are limited to the parameter's range.
float azimuthToParameter (double admDegrees);
double parameterToAzimuth (float value);
float elevationToParameter (double degrees);
double parameterToElevation (float value);
float distanceToParameter (double normalisedDistance);
double parameterToDistance (float value);

/** Linear gain (1 = 0 dB) to Corvane's Gain, -90..+10 dB; 0 and below give the lowest. */
float gainToParameter (double linear);
double parameterToGain (float value);

} // namespace corvane::adm
