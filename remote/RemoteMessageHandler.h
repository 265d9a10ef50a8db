// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "RemoteBatch.h"

#include <juce_osc/juce_osc.h>

#include <vector>

namespace corvane
{

struct RemoteTarget;

/** Reads remote-control messages into a batch of changes and questions.

    The addresses: ADM-OSC's `/adm/obj/{n}/azim`, `elev`, `dist`, `aed`, `x`, `y`, `z`, `xy`,
    `xyz`, `w` and `gain`, and Corvane's own `/corvane/{n}/azimuth`, `elevation`, `distance`,
    `width`, `gain`, `format`, `attenuation` and `scene`, `/corvane/list` and
    `/corvane/status`. Object n is the n-th instance of the scene. A message without arguments
    asks for the current value. Address patterns select several objects or values at once.

    Nothing here touches a processor: the handler only needs the objects' serials, so it runs
    on the thread the messages arrive on, and the batch is applied on the message thread. A
    message that has no effect at all (an unknown address, an object that does not exist, the
    wrong arguments, a value that is not a number) is counted as ignored; finite values
    outside a parameter's range are limited to it.
*/
class RemoteMessageHandler
{
public:
    /** Nested bundles deeper than this are ignored. */
    static constexpr int maxBundleDepth = 16;

    /** Bundles due further ahead than this are ignored rather than held. */
    static constexpr double maxSecondsAhead = 60.0;

    /** `objectSerials[n - 1]` is the serial of object n, in the scene's order. */
    RemoteMessageHandler (std::vector<juce::uint64> objectSerials, juce::String senderHost, juce::Time now);

    void handle (const juce::OSCBundle::Element& element, RemoteBatch& batch) const;
    void handle (const juce::OSCMessage& message, RemoteBatch& batch) const;
    void handle (const juce::OSCBundle& bundle, RemoteBatch& batch) const;

private:
    void handleBundle (const juce::OSCBundle& bundle, RemoteBatch& batch, int depth) const;

    /** True when the message changed or asked for anything. */
    bool dispatch (const juce::OSCMessage& message, RemoteBatch& batch) const;
    bool dispatchToObjects (const juce::String& objectPattern, const RemoteTarget& target, const juce::OSCMessage& message, RemoteBatch& batch) const;

    std::vector<juce::uint64> matchObjects (const juce::String& pattern) const;

    std::vector<juce::uint64> serials;
    juce::String sender;
    juce::Time now;
};

} // namespace corvane
