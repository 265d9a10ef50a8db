// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "RemoteBatch.h"

#include <juce_osc/juce_osc.h>

#include <atomic>
#include <map>
#include <string>
#include <string_view>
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

    One handler reads one datagram, or one bundle of it held for later. What a datagram may cost
    is bounded whatever it holds: each address is worked out once per handler, every object
    match, change or question for an object spends from the datagram's allowance
    (DatagramAllowance), which its held bundles share, and messages beyond it are ignored;
    `/corvane/list` and `/corvane/status` are answered once however often the datagram asks.
    Bundles nest at most as deep as OscPacketReader allows.
*/
class RemoteMessageHandler
{
public:
    /** Bundles due further ahead than this are ignored rather than held. */
    static constexpr double maxSecondsAhead = 60.0;

    /** Object matches, changes and questions per datagram, one per object each. */
    static constexpr size_t maxWorkPerDatagram = 16384;

    /** Questions about objects per datagram: as many as RemoteReplyLimiter lets be answered. */
    static constexpr int maxQuestionsPerDatagram = 256;

    /** `objectSerials[n - 1]` is the serial of object n, in the scene's order. */
    RemoteMessageHandler (std::vector<juce::uint64> objectSerials, juce::String senderHost, juce::Time now);
    ~RemoteMessageHandler();

    /** The bytes of one datagram, exactly as they came: checked and read by
        OscPacketReader, then handled; a datagram it refuses counts as one ignored message.
    */
    void handleDatagram (const void* data, size_t size, RemoteBatch& batch) const;

    /** A bundle held for its time, now due, as part of the datagram it came in: it spends what
        is left of that datagram's allowance. */
    void handleHeld (const ScheduledBundle& held, RemoteBatch& batch) const;

    /** One message, as part of this handler's datagram. */
    void handle (const juce::OSCMessage& message, RemoteBatch& batch) const;

private:
    struct Route;
    class PacketVisitor;

    void handleMessage (std::string_view address, const std::vector<juce::OSCArgument>& arguments, RemoteBatch& batch) const;

    /** True when the message changed or asked for anything. */
    bool dispatch (std::string_view address, const std::vector<juce::OSCArgument>& arguments, RemoteBatch& batch) const;
    bool dispatchToObjects (const Route& route, const std::vector<juce::OSCArgument>& arguments, RemoteBatch& batch) const;

    const Route& routeFor (std::string_view address) const;

    /** The objects a pattern names, or nullptr when the allowance does not cover matching. */
    const std::vector<juce::uint64>* matchObjects (const std::string& pattern) const;

    /** Takes work from the allowance; once it does not cover some work, it is used up. */
    bool spend (size_t work) const;

    RemoteQueryRequest query (juce::uint64 serial, RemoteQuery what) const;

    std::vector<juce::uint64> serials;
    juce::String sender;
    juce::Time now;

    static std::shared_ptr<DatagramAllowance> fullAllowance (int datagramSize);

    // What this datagram has left, and each address as worked out once.
    mutable std::shared_ptr<DatagramAllowance> allowance;
    mutable std::map<std::string, Route, std::less<>> routes;
    mutable std::map<std::string, std::vector<juce::uint64>> matchedObjects;
};

} // namespace corvane
