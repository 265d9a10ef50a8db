// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{

/** The IPv4 address of a host name ("localhost", "studio-pc.local") in dotted form, or an empty
    string when it has none. It may wait for the network's name service for seconds, so it is
    called only on remote control's own thread, never on the message thread.
*/
juce::String lookUpIPv4Address (const juce::String& hostName);

} // namespace corvane
