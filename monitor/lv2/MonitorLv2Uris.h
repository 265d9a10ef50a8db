// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <lv2/urid/urid.h>

#include <cstdint>

namespace corvane::monitor::lv2
{

/** The URIs the plug-in speaks in its atom messages and its state, as the host's URID map
    numbers them. Mapped once, at instantiation; all zero when the host gives no map, and then
    the HRTF property and the saved HRTF are not available.
*/
struct MonitorLv2Uris
{
    explicit MonitorLv2Uris (const LV2_URID_Map* map);

    bool isValid() const noexcept { return hrtf != 0; }

    LV2_URID atomBlank = 0, atomObject = 0, atomResource = 0, atomPath = 0, atomSequence = 0, atomUrid = 0;
    LV2_URID patchGet = 0, patchSet = 0, patchProperty = 0, patchValue = 0;

    // The property that holds the chosen HRTF file (an atom:Path), and the saved filters'
    // state key and type.
    LV2_URID hrtf = 0, hrtfFilters = 0, hrtfFiltersType = 0;

    /** The bytes of a path, its terminating NUL included, that a message or a state may hold. */
    static constexpr uint32_t maxPathBytes = 4096;
};

} // namespace corvane::monitor::lv2
