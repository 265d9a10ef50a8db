// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/lv2/MonitorLv2Hrtf.h"
#include "monitor/lv2/MonitorLv2Uris.h"

#include <lv2/state/state.h>

namespace corvane::monitor::lv2
{

/** The plug-in's own part of a host's saved state: the HRTF in use. The control ports stay the
    host's to save.

    A user's set is saved as two values: the file's path (an atom:Path, which the host may map
    to a place of its own through state:mapPath) and the filters designed from it with their
    source (HrtfStateChunk's bytes, of our own type), so that a project sounds the same where
    the file is missing. The built-in set saves nothing.

    Restored values come back from anywhere and are checked: types, sizes, the path's form, and
    HrtfStateChunk's own checks of the bytes. Filters that pass are used at once (with the path
    the host maps to, when it gives one); a path alone is read and designed; neither value gives
    the built-in set; values that are there but damaged change nothing.

    The host's instantiation class: never at the same time as run.
*/
class MonitorLv2State
{
public:
    static LV2_State_Status save (MonitorLv2Hrtf& hrtf,
                                  const MonitorLv2Uris& uris,
                                  LV2_State_Store_Function store,
                                  LV2_State_Handle handle,
                                  const LV2_Feature* const* features);

    static LV2_State_Status restore (MonitorLv2Hrtf& hrtf,
                                     const MonitorLv2Uris& uris,
                                     LV2_State_Retrieve_Function retrieve,
                                     LV2_State_Handle handle,
                                     const LV2_Feature* const* features);
};

} // namespace corvane::monitor::lv2
