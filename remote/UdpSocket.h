// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{

/** A UDP socket bound to one IPv4 address and port, that receives datagrams with the address
    of their sender.

    The port is ours alone (no address reuse; on Windows exclusively, so that no other program
    can bind it too and take our messages), and the receive buffer is asked to hold a burst of
    messages while the reading thread is busy. One thread reads; close() may come from another
    once that thread has stopped.
*/
class UdpSocket
{
public:
    enum class Result
    {
        bound,
        badAddress, // not an IPv4 address of this computer
        portInUse,
        needsPermission, // a port this user may not bind (below 1024 on Linux, unless privileged)
        noSocket
    };

    /** What the socket is asked to buffer; the system may grant less (see getReceiveBufferSize). */
    static constexpr int wantedReceiveBufferSize = 4 * 1024 * 1024;

    UdpSocket();
    ~UdpSocket();

    Result bind (const juce::String& ipv4Address, int port);
    void close();

    /** Waits up to `milliseconds` for a datagram: 1 when one is there, 0 when none came, -1 on
        an error.
    */
    int waitForDatagram (int milliseconds);

    /** Takes one datagram without waiting: its size (more than `capacity` when it did not fit),
        0 when there is none, -1 on an error.
    */
    int receive (void* buffer, int capacity, juce::String& senderHost, int& senderPort);

    /** The receive buffer the system granted, in bytes. */
    int getReceiveBufferSize() const;

    int getBoundPort() const;

    /** Whether a text is a dotted IPv4 address, as the socket takes it. */
    static bool isIPv4Address (const juce::String& text);

private:
    juce::pointer_sized_int handle;

    JUCE_DECLARE_NON_COPYABLE (UdpSocket)
};

} // namespace corvane
