// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DatagramAllowance.h"
#include "InstanceChange.h"

#include <juce_osc/juce_osc.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane
{

/** A value that a remote message asked to be sent back. */
enum class RemoteQuery
{
    admAzimuth,
    admElevation,
    admDistance,
    admAed,
    admX,
    admY,
    admZ,
    admXy,
    admXyz,
    admWidth,
    admGain,
    azimuth,
    elevation,
    distance,
    width,
    gain,
    format,
    attenuation,
    scene,
    list,  // one reply per instance; serial 0
    status // the endpoint's counts; serial 0
};

struct RemoteQueryRequest
{
    juce::uint64 serial = 0; // the instance asked about; 0 for the whole process
    RemoteQuery what = RemoteQuery::admAed;
    juce::String senderHost; // where the question came from

    // The allowance of the datagram that asked, which all its answers share; none for a
    // question that came in no datagram (each such question is answered on its own).
    std::shared_ptr<DatagramAllowance> allowance;
};

/** A bundle whose time tag lies in the future, held until it is due: its bytes, as checked. */
struct ScheduledBundle
{
    std::string packet;
    juce::Time due;
    juce::String senderHost;
    std::shared_ptr<DatagramAllowance> allowance; // of the datagram it came in
};

/** What remote messages asked for since the last turn of the message thread: the changes per
    instance (by serial), each to its last value, the questions in the order they came, and
    bundles to run later. Filled where the messages arrive, applied on the message thread.
*/
class RemoteBatch
{
public:
    /** Questions beyond this in one batch go unanswered. */
    static constexpr size_t maxQueries = 1024;

    /** Adds what arrived later. */
    void append (RemoteBatch&& later);

    bool hasWork() const { return !changes.empty() || !queries.empty(); }

    std::map<juce::uint64, InstanceChange> changes;
    std::vector<RemoteQueryRequest> queries;
    std::vector<ScheduledBundle> scheduled;

    // Messages read and, of those, the ones that had no effect.
    int received = 0;
    int ignored = 0;
};

} // namespace corvane
