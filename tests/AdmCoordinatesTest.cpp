// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "remote/AdmCoordinates.h"
#include "remote/EditorUnits.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;

namespace
{
// Checks the conversions between ADM polar and Cartesian positions, the limits put on both, and
// the mapping of azimuth, elevation, distance and gain onto parameters from 0 to 1. A table of
// points feeds one parameterised test that converts each row in both directions; the other tests
// stand alone on literal values. They share only constants, so their order does not matter.
constexpr double pi = 3.14159265358979323846;

// Both positions must describe the same point, since each serves as the input of one conversion
// and the expected result of the other.
struct CardinalPoint
{
    const char* name;
    adm::Polar polar;
    adm::Cartesian cartesian;
};

// ADM-OSC: azimuth positive to the left, x positive to the right, y to the front, z up.
const CardinalPoint cardinalPoints[] = {
    { "Front", { 0.0, 0.0, 1.0 }, { 0.0, 1.0, 0.0 } },
    { "Left", { 90.0, 0.0, 1.0 }, { -1.0, 0.0, 0.0 } },
    { "Right", { -90.0, 0.0, 1.0 }, { 1.0, 0.0, 0.0 } },
    { "Back", { 180.0, 0.0, 1.0 }, { 0.0, -1.0, 0.0 } },
    { "StraightUp", { 0.0, 90.0, 1.0 }, { 0.0, 0.0, 1.0 } },
    { "StraightDown", { 0.0, -90.0, 1.0 }, { 0.0, 0.0, -1.0 } },
    { "HalfwayFrontLeftAndUp", { 45.0, 30.0, 0.5 }, { -0.5 * std::cos (pi / 6) * std::sin (pi / 4), 0.5 * std::cos (pi / 6) * std::cos (pi / 4), 0.25 } },
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CardinalPoint; without it a failure would print the row's raw bytes.
void PrintTo (const CardinalPoint& point, std::ostream* stream) { *stream << point.name; }

class CardinalPoints : public ::testing::TestWithParam<CardinalPoint>
{
};

TEST_P (CardinalPoints, ConvertBothWays)
{
    const auto& point = GetParam();

    const auto cartesian = adm::toCartesian (point.polar);
    EXPECT_NEAR (cartesian.x, point.cartesian.x, 1e-12);
    EXPECT_NEAR (cartesian.y, point.cartesian.y, 1e-12);
    EXPECT_NEAR (cartesian.z, point.cartesian.z, 1e-12);

    // Straight up and down have no azimuth of their own: they keep the one given.
    const adm::Polar keep { point.polar.azimuth, 0.0, 1.0 };
    const auto polar = adm::toPolar (point.cartesian, keep);
    // The remainder folds a whole turn away: -180 against 180 differs by -360, which becomes 0.
    EXPECT_NEAR (std::remainder (polar.azimuth - point.polar.azimuth, 360.0), 0.0, 1e-9) << polar.azimuth; // -180 is 180
    EXPECT_NEAR (polar.elevation, point.polar.elevation, 1e-9);
    EXPECT_NEAR (polar.distance, point.polar.distance, 1e-12);
}

// The row's name ends the test's name, so it must be unique in the table and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P (Adm, CardinalPoints, ::testing::ValuesIn (cardinalPoints), [] (const auto& info)
                          { return std::string (info.param.name); });

TEST (AdmCoordinates, TheCentreKeepsTheDirectionAndStraightUpKeepsTheAzimuth)
{
    const adm::Polar before { -120.0, 20.0, 0.7 };

    // With no length neither angle can be computed, so both come from the earlier position,
    // unrounded, and compare exactly.
    const auto centre = adm::toPolar ({ 0.0, 0.0, 0.0 }, before);
    EXPECT_EQ (centre.azimuth, -120.0);
    EXPECT_EQ (centre.elevation, 20.0);
    EXPECT_EQ (centre.distance, 0.0);

    const auto up = adm::toPolar ({ 0.0, 0.0, 0.4 }, before);
    EXPECT_EQ (up.azimuth, -120.0);
    EXPECT_NEAR (up.elevation, 90.0, 1e-12);
    EXPECT_NEAR (up.distance, 0.4, 1e-12);
}

TEST (AdmCoordinates, LimitsKeepDirectionsOnTheUnitSphere)
{
    // Each component is limited to 1 before the length is: (3, 1, 1) becomes (1, 1, 1), then
    // shrinks by the square root of 3. Scaling alone would give x = 0.905.
    const auto corner = adm::limited (adm::Cartesian { 3.0, 1.0, 1.0 });
    EXPECT_NEAR (corner.x, 1.0 / std::sqrt (3.0), 1e-12);
    EXPECT_NEAR (corner.y, 1.0 / std::sqrt (3.0), 1e-12);
    EXPECT_NEAR (corner.z, 1.0 / std::sqrt (3.0), 1e-12);

    const auto inside = adm::limited (adm::Cartesian { 0.2, -0.3, 0.1 });
    EXPECT_EQ (inside.x, 0.2);
    EXPECT_EQ (inside.y, -0.3);

    // Azimuth is clamped, not wrapped: 400 gives 180 rather than 40.
    const auto polar = adm::limited (adm::Polar { 400.0, -100.0, 2.0 });
    EXPECT_EQ (polar.azimuth, 180.0);
    EXPECT_EQ (polar.elevation, -90.0);
    EXPECT_EQ (polar.distance, 1.0);
}

TEST (AdmCoordinates, ParametersFollowCorvanesSignsAndRanges)
{
    // ADM-OSC's left is Corvane's negative azimuth: 30 degrees left is the editor's -30.
    EXPECT_FLOAT_EQ (adm::azimuthToParameter (30.0), units::azimuthDegreesToParameter (-30.0));
    // The expected values follow 0.5 - azimuth / 360, so -90 gives 0.5 + 0.25 = 0.75.
    EXPECT_FLOAT_EQ (adm::azimuthToParameter (0.0), 0.5f);
    EXPECT_FLOAT_EQ (adm::azimuthToParameter (-90.0), 0.75f);
    EXPECT_FLOAT_EQ (adm::azimuthToParameter (180.0), 0.0f);
    EXPECT_FLOAT_EQ (adm::azimuthToParameter (-180.0), 1.0f);
    // Clamped to 180 first; wrapping two whole turns would give 0.5.
    EXPECT_FLOAT_EQ (adm::azimuthToParameter (720.0), 0.0f);
    EXPECT_DOUBLE_EQ (adm::parameterToAzimuth (0.75f), -90.0);
    EXPECT_FALSE (std::signbit (adm::parameterToAzimuth (0.5f))); // not "-0" in replies

    EXPECT_FLOAT_EQ (adm::elevationToParameter (90.0), 1.0f);
    EXPECT_FLOAT_EQ (adm::elevationToParameter (-45.0), 0.25f);
    EXPECT_DOUBLE_EQ (adm::parameterToElevation (0.75f), 45.0);

    // Normalised distance 0..1 spans Corvane's 0 to 4 m: the same number.
    EXPECT_FLOAT_EQ (adm::distanceToParameter (0.5), 0.5f);
    EXPECT_FLOAT_EQ (adm::distanceToParameter (-0.5), 0.0f);
    EXPECT_FLOAT_EQ (units::metresToParameter (2.0), 0.5f);
}

TEST (AdmCoordinates, LinearGainMapsOntoTheDecibelRange)
{
    // Expected parameters are (dB + 90) / 100, which puts 0 dB at 0.9.
    const struct
    {
        double linear;
        float parameter;
    } cases[] = {
        { 1.0, 0.9f },                                               // 0 dB
        { 0.5, (float) ((20.0 * std::log10 (0.5) + 90.0) / 100.0) }, // -6.02 dB
        { std::pow (10.0, 0.5), 1.0f },                              // +10 dB, the top
        { 100.0, 1.0f },                                             // limited
        { 1.0e-6, 0.0f },                                            // -120 dB, limited to -90
        { 0.0, 0.0f },                                               // silence is the lowest Corvane has
        { -2.0, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (adm::gainToParameter (c.linear), c.parameter, 1e-6f) << c.linear;

    // Unity must come back exactly, although 0.9f lies slightly below 0.9.
    EXPECT_EQ (adm::parameterToGain (0.9f), 1.0);
    // The lowest parameter means -90 dB, a gain of about 0.0000316, so a gain of 0 does not
    // survive the round trip.
    EXPECT_NEAR (adm::parameterToGain (0.0f), std::pow (10.0, -90.0 / 20.0), 1e-9);
}
} // namespace
