// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The SOFA files that tests/make_sofa_files.py writes at test time (CTest's sofa_files
// fixture), and what the reader should make of the good ones.

#pragma once

#include "monitor/hrtf/SofaReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::monitor::test
{

// Builds paths under the generated SOFA folder, loads the plain-text and raw-float expectation for
// a good file, and compares a reader's result with it. A test passes the same stem to sofaFile and
// readExpectedSet, then hands both outcomes to expectSet. Angles are compared within a tolerance,
// while the rate, the name and the responses must match exactly.
inline std::string sofaFile (const std::string& relative)
{
    return std::string (CORVANE_SOFA_FILES) + "/" + relative;
}

struct ExpectedSet
{
    // Zero directions also marks an expectation whose text could not be read, which
    // readExpectedSet reports.
    int directions = 0, taps = 0;
    double sampleRate = 0.0;
    std::string name;
    std::vector<double> azimuth, elevation;
    // Ordered by direction, then ear, then tap.
    std::vector<float> responses;
};

/** good/<stem>.expect and good/<stem>.f32, as the script wrote them. */
inline ExpectedSet readExpectedSet (const std::string& stem)
{
    ExpectedSet expected;
    std::ifstream text (sofaFile ("good/" + stem + ".expect"));
    std::string line, word;

    std::getline (text, line);
    std::istringstream (line) >> word >> expected.directions;
    std::getline (text, line);
    std::istringstream (line) >> word >> expected.taps;
    std::getline (text, line);
    std::istringstream (line) >> word >> expected.sampleRate;
    std::getline (text, line);
    // Skips a five-character label; taking the rest of the line, not one word, keeps spaces in the
    // name.
    expected.name = line.size() > 5 ? line.substr (5) : std::string();

    for (double azimuth, elevation; text >> azimuth >> elevation;)
    {
        expected.azimuth.push_back (azimuth);
        expected.elevation.push_back (elevation);
    }

    std::ifstream taps (sofaFile ("good/" + stem + ".f32"), std::ios::binary);
    // Two ears per direction: 710 directions of 512 taps make 727040 floats.
    expected.responses.resize ((size_t) expected.directions * 2 * (size_t) expected.taps);
    taps.read (reinterpret_cast<char*> (expected.responses.data()), (std::streamsize) (expected.responses.size() * sizeof (float)));

    // A short .f32 file sets the stream's fail bit. The failure is not fatal, so the incomplete
    // set is still returned.
    if (!taps || expected.directions == 0 || (int) expected.azimuth.size() != expected.directions)
        ADD_FAILURE() << "The expectation for " << stem << " is missing or incomplete: has the sofa_files fixture run?";

    return expected;
}

/** Degrees between two azimuths, a whole turn apart being none. */
inline double azimuthApart (double a, double b)
{
    const double apart = std::fmod (std::abs (a - b), 360.0);
    // The shorter way round: 359 and 1 differ by 358, so the result is 2.
    return std::min (apart, 360.0 - apart);
}

inline void expectSet (const SofaReader::Result& result, const ExpectedSet& expected)
{
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_TRUE (result.ok) << result.error;
    const auto& set = result.set;
    EXPECT_EQ (set.numDirections(), expected.directions);
    EXPECT_EQ (set.taps, expected.taps);
    EXPECT_EQ (set.sampleRate, expected.sampleRate);
    EXPECT_EQ (set.name, expected.name);
    // Sizes are checked first because the loop indexes both sets.
    ASSERT_EQ (set.azimuth.size(), expected.azimuth.size());
    ASSERT_EQ (set.elevation.size(), expected.elevation.size());

    for (size_t d = 0; d < expected.azimuth.size(); ++d)
    {
        // The file's doubles reach the reader as floats.
        ASSERT_LT (azimuthApart (set.azimuth[d], expected.azimuth[d]), 1.0e-4) << "direction " << d;
        ASSERT_NEAR (set.elevation[d], expected.elevation[d], 1.0e-4) << "direction " << d;
    }

    ASSERT_EQ (set.responses.size(), expected.responses.size());

    // With 512 taps, index 1540 is reported as direction 1, ear 1, tap 4.
    for (size_t i = 0; i < expected.responses.size(); ++i)
        ASSERT_EQ (set.responses[i], expected.responses[i]) << "direction " << i / (2 * (size_t) set.taps) << ", ear "
                                                            << i / (size_t) set.taps % 2 << ", tap " << i % (size_t) set.taps;
}

} // namespace corvane::monitor::test
