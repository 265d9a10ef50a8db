// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemoteFeedback.h"

#include "InstanceValues.h"
#include "RemoteObjects.h"
#include "RemoteReplies.h"
#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"

#include <optional>

namespace corvane
{

std::vector<juce::OSCMessage> RemoteFeedback::collect (double now)
{
    std::vector<juce::OSCMessage> messages;
    std::map<juce::uint64, Sent> stillHere;

    const auto serials = RemoteObjects::serials();

    for (size_t i = 0; i < serials.size(); ++i)
    {
        const auto serial = serials[i];
        const auto values = RemoteObjects::valuesOf (serial);

        if (!values)
            continue;

        const int objectNumber = (int) i + 1;
        const auto aed = replies::about (RemoteQuery::admAed, objectNumber, *values);
        const auto gain = replies::about (RemoteQuery::admGain, objectNumber, *values);

        const auto previous = sent.find (serial);
        const bool isNew = previous == sent.end();
        Sent entry = isNew ? Sent {} : previous->second;

        // An instance that moved down (one before it has gone) now answers to a new number.
        const bool renumbered = isNew || entry.objectNumber != objectNumber;
        const bool aedChanged = renumbered || entry.aed[0] != aed[0].getFloat32() || entry.aed[1] != aed[1].getFloat32() || entry.aed[2] != aed[2].getFloat32();
        const bool gainChanged = renumbered || entry.gain != gain[0].getFloat32();

        if ((aedChanged || gainChanged) && (isNew || now - entry.time >= minimumInterval))
        {
            if (aedChanged)
                messages.push_back (aed);
            if (gainChanged)
                messages.push_back (gain);

            entry.objectNumber = objectNumber;
            for (int k = 0; k < 3; ++k)
                entry.aed[k] = aed[k].getFloat32();
            entry.gain = gain[0].getFloat32();
            entry.time = now;
        }

        stillHere[serial] = entry;
    }

    sent = std::move (stillHere);
    return messages;
}

} // namespace corvane
