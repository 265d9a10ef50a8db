// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/BinauralFilterSet.h"

namespace corvane::monitor
{

/** The binaural filters built into the program (one file per designed rate, made by
    corvane-design-filters (tools/design-filters) from the MIT KEMAR set, and embedded at build time). */
struct ShippedFilters
{
    /** Every embedded file that reads as a filter file. Allocates: call when preparing or
        constructing, never on the audio thread. */
    static BinauralFilterSet load();
};

} // namespace corvane::monitor
