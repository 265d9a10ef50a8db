// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{

/** The IPv4 address of a host name ("localhost", "studio-pc.local") in dotted form, or an empty
    string when it has none. It may wait for the network's name service for as long as that
    takes, so it runs only on a thread of its own (BackgroundHostLookup).
*/
juce::String lookUpIPv4Address (const juce::String& hostName);

} // namespace corvane
