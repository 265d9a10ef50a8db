// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FrameworkPluginName.h"

const char* corvane::frameworkPluginName() noexcept
{
    return JucePlugin_Name;
}
