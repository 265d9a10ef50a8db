// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "UdpSocket.h"

#include <functional>

namespace corvane
{

/** Reads datagrams from a UDP port on a thread of its own and hands each on as it came, with
    the address of its sender.

    The callbacks run on that thread, never on the message thread. close() may be called from
    any thread: it waits for the thread to finish what it is doing, which is bounded by the
    callbacks (each must return promptly: no name lookups, no waiting for other threads), and
    never kills it.
*/
class DatagramReceiver : private juce::Thread
{
public:
    struct Callbacks
    {
        /** One datagram; senderHost and senderPort are the sender's IPv4 address and port. */
        std::function<void (const char* data, size_t size, const juce::String& senderHost, int senderPort)> received;

        /** A datagram too large for any OSC packet. */
        std::function<void()> oversized;

        /** Runs at least every idleMilliseconds while open. */
        std::function<void()> idle;
    };

    static constexpr int idleMilliseconds = 10;

    /** Datagrams larger than this are not read. */
    static constexpr int maxDatagramSize = 65507;

    explicit DatagramReceiver (Callbacks callbacks);
    ~DatagramReceiver() override;

    /** Binds the port on one address (all interfaces for 0.0.0.0) and starts reading. */
    UdpSocket::Result open (const juce::String& bindAddress, int port);

    void close();

    /** The receive buffer the system granted, in bytes. */
    int getReceiveBufferSize() const { return socket.getReceiveBufferSize(); }

private:
    void run() override;

    Callbacks callbacks;
    UdpSocket socket;

    JUCE_DECLARE_NON_COPYABLE (DatagramReceiver)
};

} // namespace corvane
