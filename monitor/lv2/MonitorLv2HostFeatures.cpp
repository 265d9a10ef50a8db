// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/lv2/MonitorLv2HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace corvane::monitor::lv2
{

MonitorLv2HostFeatures::MonitorLv2HostFeatures (const LV2_Feature* const* features) noexcept
{
    const LV2_Options_Option* options = nullptr;

    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*feature)->data);
        else if (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*> ((*feature)->data);
        else if (std::strcmp ((*feature)->URI, LV2_WORKER__schedule) == 0)
            worker = static_cast<const LV2_Worker_Schedule*> ((*feature)->data);
    }

    if (map != nullptr && map->map == nullptr)
        map = nullptr;

    if (map == nullptr || options == nullptr)
        return;

    const auto maxBlockLength = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto atomInt = map->map (map->handle, LV2_ATOM__Int);

    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
    {
        if (option->key == maxBlockLength && option->type == atomInt && option->size == sizeof (int32_t) && option->value != nullptr)
        {
            const auto length = *static_cast<const int32_t*> (option->value);

            if (length > 0)
                maximumBlockLength = length;
        }
    }
}

} // namespace corvane::monitor::lv2
