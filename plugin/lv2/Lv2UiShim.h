// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <lv2/ui/ui.h>

#include <cstdint>

namespace corvane::lv2
{

/** Corvane's LV2 UI, in front of the framework's.

    The host hands the UI our plug-in instance (instance access); the framework's UI needs its
    own, which instantiate puts in that feature's place. The framework's UI handle is passed
    back unchanged, so its other entry points and its extension data serve as they are. While
    a UI exists, a UiParameterReporter tells the host about the parameter changes the GUI makes.
    All of this runs on the host's UI thread.
*/
class UiShim
{
public:
    static const LV2UI_Descriptor* getDescriptor() noexcept;

private:
    static LV2UI_Handle instantiate (const LV2UI_Descriptor*,
                                     const char* pluginUri,
                                     const char* bundlePath,
                                     LV2UI_Write_Function write,
                                     LV2UI_Controller controller,
                                     LV2UI_Widget* widget,
                                     const LV2_Feature* const* features);
    static void cleanup (LV2UI_Handle);
};

} // namespace corvane::lv2
