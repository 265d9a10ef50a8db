// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The module's one entry point: the descriptor of Corvane Monitor, a plain LV2 plug-in over
// MonitorEngine whose parameters are all control ports, with its state extension.

#include "monitor/lv2/MonitorLv2Instance.h"

#include <lv2/state/state.h>

#include <cmath>
#include <cstring>
#include <new>

namespace
{
using corvane::monitor::lv2::MonitorLv2Instance;

MonitorLv2Instance* instanceOf (LV2_Handle handle)
{
    return static_cast<MonitorLv2Instance*> (handle);
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    if (!std::isfinite (sampleRate) || sampleRate < 1000.0 || sampleRate > 1.0e6)
        return nullptr;

    try
    {
        return new MonitorLv2Instance (sampleRate, features);
    }
    catch (...)
    {
        // Out of memory, or no thread for the socket or the scene: the host reports that the
        // plug-in failed to load.
        return nullptr;
    }
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    instanceOf (handle)->connect (port, data);
}

void activate (LV2_Handle handle)
{
    instanceOf (handle)->activate();
}

void run (LV2_Handle handle, uint32_t numSamples)
{
    instanceOf (handle)->run (numSamples);
}

void deactivate (LV2_Handle handle)
{
    instanceOf (handle)->deactivate();
}

void cleanup (LV2_Handle handle)
{
    delete instanceOf (handle);
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t, const LV2_Feature* const* features)
{
    try
    {
        return instanceOf (handle)->save (store, state, features);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t, const LV2_Feature* const* features)
{
    try
    {
        return instanceOf (handle)->restore (retrieve, state, features);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const LV2_State_Interface stateInterface { saveState, restoreState };

const void* extensionData (const char* uri)
{
    if (uri == nullptr)
        return nullptr;

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &stateInterface;

    return nullptr;
}

const LV2_Descriptor descriptor {
    CORVANE_MONITOR_LV2_URI,
    instantiate,
    connectPort,
    activate,
    run,
    deactivate,
    cleanup,
    extensionData,
};
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
