// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DatagramReceiver.h"
#include "RemoteSettings.h"

namespace corvane
{

/** Where an endpoint listens, as the settings ask, and how that is told: the same for remote
    control and for Corvane Monitor's head tracking, which read the same keys.
*/
struct EndpointListening
{
    UdpSocket::Result result = UdpSocket::Result::noSocket;
    juce::String address; // where it listens, or tried to
    int port = 0;

    /** What was used instead of the settings' address, for the list of problems; empty when
        nothing was.
    */
    juce::String fallback;

    /** Opens the receiver on the settings' address and port. An address that is not this
        computer's is replaced by the loopback, where only this computer can reach the port.
    */
    static EndpointListening open (DatagramReceiver& receiver, const RemoteSettings& settings);

    bool isListening() const { return result == UdpSocket::Result::bound; }

    /** "listening on 127.0.0.1:4001", or why not: "port 4001 is in use by another program". */
    juce::String describe() const;
};

} // namespace corvane
