// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/BinauralFilterSet.h"

#include "monitor/FilterResampler.h"

#include <cmath>

namespace corvane::monitor
{

void BinauralFilterSet::add (BinauralFilters filters)
{
    for (auto& file : files)
    {
        if (file.sampleRate == filters.sampleRate)
        {
            file = std::move (filters);
            return;
        }
    }

    files.push_back (std::move (filters));
}

BinauralFilters BinauralFilterSet::forRate (double hostRate) const
{
    if (files.empty() || !(hostRate > 0.0))
        return {};

    const BinauralFilters* nearest = &files.front();

    for (const auto& file : files)
        if (std::abs (std::log (hostRate / file.sampleRate)) < std::abs (std::log (hostRate / nearest->sampleRate)))
            nearest = &file;

    if (std::abs (nearest->sampleRate - hostRate) < 1.0e-6)
        return *nearest;

    return FilterResampler::resample (*nearest, hostRate);
}

} // namespace corvane::monitor
