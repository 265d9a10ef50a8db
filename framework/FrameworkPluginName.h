// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace corvane
{

/** The name of the plug-in that a binary holds, for the framework's modules.

    The modules are compiled once for Corvane and Corvane Monitor alike, but two of them name the
    plug-in: the accessibility name of its windows and the Standalone's JACK client. There the
    framework reads JucePlugin_Name, which it is given as a call of this function; each binary
    that links a plug-in's library defines it with that plug-in's name (FrameworkPluginName.cpp).
*/
const char* frameworkPluginName() noexcept;

} // namespace corvane
