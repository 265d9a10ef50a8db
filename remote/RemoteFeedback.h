// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_osc/juce_osc.h>

#include <map>
#include <vector>

namespace corvane
{

/** Keeps a feedback destination in step with the session: each instance's /adm/obj/{n}/aed
    and /adm/obj/{n}/gain, whenever they change, whatever changed them (automation, the
    editor, the scene, remote control), at most 30 times a second per instance. It polls, on
    the message thread, so that no parameter change anywhere has to tell it.
*/
class RemoteFeedback
{
public:
    static constexpr double minimumInterval = 1.0 / 30.0; // seconds

    /** What to send now; `now` in seconds on any steady clock. */
    std::vector<juce::OSCMessage> collect (double now);

private:
    struct Sent
    {
        int objectNumber = 0;
        float aed[3] = {};
        float gain = 0.0f;
        double time = 0.0;
    };

    std::map<juce::uint64, Sent> sent;
};

} // namespace corvane
