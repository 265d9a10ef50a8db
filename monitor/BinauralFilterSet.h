// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/BinauralFilters.h"

#include <vector>

namespace corvane::monitor
{

/** The filter files at hand (one per designed rate), and the filters for any host rate: a file's
    own when its rate is the host's, otherwise derived from the file whose rate is nearest
    (by ratio) by band-limited resampling, both ears' filters alike when the file has them.
    Allocates: use it when preparing.
*/
class BinauralFilterSet
{
public:
    void add (BinauralFilters filters);

    bool isEmpty() const noexcept { return files.empty(); }

    /** The filters for hostRate, or empty filters (length 0) when the set is empty. */
    BinauralFilters forRate (double hostRate) const;

private:
    std::vector<BinauralFilters> files;
};

} // namespace corvane::monitor
