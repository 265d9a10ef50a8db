// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "InstanceValues.h"
#include "RemoteBatch.h"

#include <juce_osc/juce_osc.h>

namespace corvane::replies
{

/** The answer to a question about object n: the address asked about, with the value now, in
    that address's units (ADM-OSC's for /adm/obj, the editor's for /corvane).
*/
juce::OSCMessage about (RemoteQuery what, int objectNumber, const InstanceValues& values);

/** One line of /corvane/list: n, azimuth and elevation in degrees, distance in metres, width
    in percent, gain in decibels.
*/
juce::OSCMessage listEntry (int objectNumber, const InstanceValues& values);

/** /corvane/status: messages received and ignored since the endpoint opened. */
juce::OSCMessage status (juce::int64 received, juce::int64 ignored);

} // namespace corvane::replies
