// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/ShippedFilters.h"

#include "monitor/BinauralFilterFile.h"

#include <MonitorFilterData.h>

namespace corvane::monitor
{

BinauralFilterSet ShippedFilters::load()
{
    BinauralFilterSet set;

    for (int i = 0; i < MonitorFilterData::namedResourceListSize; ++i)
    {
        int size = 0;
        const char* data = MonitorFilterData::getNamedResource (MonitorFilterData::namedResourceList[i], size);

        // The files are checked at build time too; one that does not read is left out.
        auto file = BinauralFilterFile::parse (data, (std::size_t) size);

        if (file.ok)
            set.add (std::move (file.filters));
    }

    return set;
}

} // namespace corvane::monitor
