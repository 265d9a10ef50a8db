// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/HrtfSet.h"

#include <array>
#include <vector>

namespace corvane::monitor
{

/** An HRTF set in the form a parametric renderer reads at any direction: per measured direction
    both ears' magnitudes on an FFT grid (the set's diffuse-field equaliser applied, then matched
    in third-octave bands to a given diffuse-field power), and the interaural time difference
    apart, so that directions between the measured ones are interpolated without combing (the
    renderer puts the onset where its linear decode has it).

    Built on any thread (it allocates, and takes a few tenths of a second for a large set); nearest
    and the accessors neither allocate nor lock.
*/
class DirectionTable
{
public:
    /** fftSize: the grid (a power of two). diffusePower: the power per bin (fftSize / 2 + 1 of
        them) that the table's solid-angle-weighted mean over directions and ears is matched to,
        third-octave smooth: a linear decode's diffuse-field response, so that a field rendered
        partly through the table keeps its timbre. */
    DirectionTable (const HrtfSet& set, double sampleRate, int fftSize, const std::vector<double>& diffusePower);

    struct Neighbours
    {
        std::array<int, 3> direction {};
        std::array<float, 3> weight {}; // sum 1
    };

    /** The three measured directions nearest to a direction (x front, y left, z up; any length
        above zero), weighted by their inverse angle from it. */
    Neighbours nearest (double x, double y, double z) const noexcept;

    int bins() const noexcept { return numBins; }
    int numDirections() const noexcept { return (int) itds.size(); }

    /** bins() magnitudes. ear: HrtfSet::left or right. */
    const float* magnitudes (int direction, int ear) const noexcept
    {
        return table.data() + ((size_t) direction * 2 + (size_t) ear) * (size_t) numBins;
    }

    /** In samples: how much sooner the left ear hears the direction's sound than the right. */
    double itd (int direction) const noexcept { return itds[(size_t) direction]; }

private:
    void buildGrid (const HrtfSet& set);

    int numBins = 0;
    std::vector<float> table;
    std::vector<double> itds;
    std::vector<std::array<double, 3>> units; // the measured directions

    // The measured directions nearest to each cell's centre of a grid in azimuth and elevation.
    static constexpr int gridStep = 3; // degrees
    static constexpr int candidates = 6;
    int gridColumns = 0, gridRows = 0;
    std::vector<std::array<int, candidates>> grid;
};

} // namespace corvane::monitor
