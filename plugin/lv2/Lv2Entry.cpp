// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The LV2 entry points. The framework's own are compiled under other names (see
// plugin/CMakeLists.txt); these put Corvane's plug-in and UI descriptors in front of them. A
// linker version script keeps these two the only symbols the library exports.

#include "Lv2PluginShim.h"
#include "Lv2UiShim.h"

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    return index == 0 ? corvane::lv2::PluginShim::getDescriptor() : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    return index == 0 ? corvane::lv2::UiShim::getDescriptor() : nullptr;
}
