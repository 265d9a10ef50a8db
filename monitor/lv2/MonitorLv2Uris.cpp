// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/lv2/MonitorLv2Uris.h"

#include <lv2/atom/atom.h>
#include <lv2/patch/patch.h>

namespace corvane::monitor::lv2
{

// Asks the host's map for the number of each URI and sets hrtf only when all the others are
// nonzero, since isValid tests hrtf alone. Without a usable map the fields keep their 0.
MonitorLv2Uris::MonitorLv2Uris (const LV2_URID_Map* map)
{
    if (map == nullptr || map->map == nullptr)
        return;

    const auto id = [map] (const char* uri)
    { return map->map (map->handle, uri); };

    atomBlank = id (LV2_ATOM__Blank);
    atomObject = id (LV2_ATOM__Object);
    atomResource = id (LV2_ATOM__Resource);
    atomPath = id (LV2_ATOM__Path);
    atomSequence = id (LV2_ATOM__Sequence);
    atomUrid = id (LV2_ATOM__URID);
    patchGet = id (LV2_PATCH__Get);
    patchSet = id (LV2_PATCH__Set);
    patchProperty = id (LV2_PATCH__property);
    patchValue = id (LV2_PATCH__value);
    hrtfFilters = id (CORVANE_MONITOR_LV2_URI "#hrtfFilters");
    hrtfFiltersType = id (CORVANE_MONITOR_LV2_URI "#HrtfFilters");

    // Last: it says whether the rest is there (a map that fails gives 0).
    const auto property = id (CORVANE_MONITOR_LV2_URI "#hrtf");
    const LV2_URID all[] { atomBlank, atomObject, atomResource, atomPath, atomSequence, atomUrid, patchGet, patchSet, patchProperty, patchValue, hrtfFilters, hrtfFiltersType };

    // One 0 among these twelve leaves hrtf at 0, and so isValid false, even though other fields
    // may already hold numbers.
    for (const auto urid : all)
        if (urid == 0)
            return;

    // This may be 0 as well, which isValid reports in the same way.
    hrtf = property;
}

} // namespace corvane::monitor::lv2
