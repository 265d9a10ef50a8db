// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

namespace corvane::monitor::lv2
{

/** What the plug-in reads of the host's features at instantiation. None is required. */
class MonitorLv2HostFeatures
{
public:
    explicit MonitorLv2HostFeatures (const LV2_Feature* const* features) noexcept;

    /** The host's largest block (buf-size maxBlockLength, given through options with a URID
        map), or fallbackBlockLength when it does not say. */
    int getMaximumBlockLength() const noexcept { return maximumBlockLength; }

    static constexpr int fallbackBlockLength = 4096;

    /** The host's URID map (urid:map), or null. */
    const LV2_URID_Map* getMap() const noexcept { return map; }

    /** The host's worker (work:schedule), or null. */
    const LV2_Worker_Schedule* getWorker() const noexcept { return worker; }

private:
    int maximumBlockLength = fallbackBlockLength;
    const LV2_URID_Map* map = nullptr;
    const LV2_Worker_Schedule* worker = nullptr;
};

} // namespace corvane::monitor::lv2
