// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DatagramReceiver.h"

namespace corvane
{
namespace
{
    /** Datagrams read in one go before the idle work runs again. */
    constexpr int maxDatagramsPerTurn = 256;
} // namespace

DatagramReceiver::DatagramReceiver (Callbacks callbacksToUse)
    : Thread ("Corvane OSC")
    , callbacks (std::move (callbacksToUse))
{
}

DatagramReceiver::~DatagramReceiver()
{
    close();
}

UdpSocket::Result DatagramReceiver::open (const juce::String& bindAddress, int port)
{
    close();

    const auto result = socket.bind (bindAddress, port);

    if (result == UdpSocket::Result::bound)
        startThread();

    return result;
}

void DatagramReceiver::close()
{
    // The thread sees the request within its idle period; the socket it reads is closed only
    // once it has stopped. No timeout: a thread stopped by force could die holding a lock.
    stopThread (-1);
    socket.close();
}

void DatagramReceiver::run()
{
    juce::HeapBlock<char> buffer ((size_t) maxDatagramSize + 1);

    while (!threadShouldExit())
    {
        const int ready = socket.waitForDatagram (idleMilliseconds);

        for (int i = 0; ready > 0 && i < maxDatagramsPerTurn && !threadShouldExit(); ++i)
        {
            juce::String senderHost;
            int senderPort = 0;
            const int size = socket.receive (buffer, maxDatagramSize + 1, senderHost, senderPort);

            if (size <= 0)
                break;

            if (size > maxDatagramSize)
                callbacks.oversized();
            else
                callbacks.received (buffer, (size_t) size, senderHost, senderPort);
        }

        if (ready < 0)
            wait (idleMilliseconds);

        if (callbacks.idle)
            callbacks.idle();
    }
}

} // namespace corvane
