// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "OscRelay.h"

#include <cstring>
#include <random>

namespace corvane
{
namespace
{
    constexpr const char* relayHost = "127.0.0.1";
    constexpr int idleMilliseconds = 10;

    juce::uint32 makeKey()
    {
        std::random_device device;
        juce::uint32 key = 0;

        while (key == 0)
            key = (juce::uint32) device();

        return key;
    }

    void writeBigEndian32 (char* destination, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            destination[i] = (char) (value >> (24 - 8 * i));
    }

    juce::uint32 readBigEndian32 (const char* source)
    {
        juce::uint32 value = 0;

        for (int i = 0; i < 4; ++i)
            value = (value << 8) | (juce::uint8) source[i];

        return value;
    }
} // namespace

OscRelay::OscRelay (Callbacks callbacksToUse)
    : Thread ("Corvane OSC relay")
    , callbacks (std::move (callbacksToUse))
    , key (makeKey())
{
}

OscRelay::~OscRelay()
{
    close();
}

bool OscRelay::isIPv4Address (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ".", {});

    if (parts.size() != 4)
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || !part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;

    return true;
}

OscRelay::Result OscRelay::open (const juce::String& bindAddress, int port)
{
    close();

    if (!isIPv4Address (bindAddress))
        return Result::badAddress;

    // The framework lets sockets share a port by default; ours must have it alone, or another
    // program on the same port would quietly take our messages.
    publicSocket = std::make_unique<juce::DatagramSocket> (false);
    publicSocket->setEnablePortReuse (false);

    if (!publicSocket->bindToPort (port, bindAddress))
    {
        publicSocket.reset();

        // The address is ours if any port can be had on it; then it is this one that is taken.
        juce::DatagramSocket probe (false);
        probe.setEnablePortReuse (false);
        return probe.bindToPort (0, bindAddress) ? Result::portInUse : Result::badAddress;
    }

    relaySocket = std::make_unique<juce::DatagramSocket> (false);
    relaySender = std::make_unique<juce::DatagramSocket> (false);
    receiver = std::make_unique<juce::OSCReceiver> ("Corvane OSC");

    if (!relaySocket->bindToPort (0, relayHost))
    {
        close();
        return Result::noSocket;
    }

    relayPort = relaySocket->getBoundPort();
    receiver->addListener (this);
    receiver->registerFormatErrorHandler ([this] (const char* data, int size)
                                          { formatError (data, size); });

    if (!receiver->connectToSocket (*relaySocket))
    {
        close();
        return Result::noSocket;
    }

    isOpen = true;
    startThread();
    return Result::listening;
}

void OscRelay::close()
{
    // The relay thread sees the request within its idle period; the socket it reads is closed
    // only once it has stopped.
    stopThread (2000);

    if (receiver != nullptr)
    {
        receiver->disconnect();
        receiver->removeListener (this);
    }

    receiver.reset();
    relaySender.reset();
    relaySocket.reset();
    publicSocket.reset();
    isOpen = false;
}

void OscRelay::run()
{
    juce::HeapBlock<char> buffer ((size_t) (headerSize + maxPacketSize + 1));

    while (!threadShouldExit())
    {
        const int ready = publicSocket->waitUntilReady (true, idleMilliseconds);

        if (ready > 0)
        {
            juce::String senderHost;
            int senderPort = 0;

            // A datagram longer than the buffer comes truncated to the buffer's length.
            const int size = publicSocket->read (buffer + headerSize, maxPacketSize + 1, false, senderHost, senderPort);

            if (size > maxPacketSize)
                callbacks.malformed();
            else if (size > 0)
                relay (buffer, size, senderHost);
        }
        else if (ready < 0)
        {
            wait (idleMilliseconds);
        }

        if (callbacks.idle)
            callbacks.idle();
    }
}

void OscRelay::relay (char* packet, int size, const juce::String& senderHost)
{
    const auto sequence = ++nextSequence;

    {
        const std::lock_guard<std::mutex> guard (sendersLock);
        senders[sequence % senderSlots] = { sequence, senderHost };
    }

    // A bundle of one element, the packet as it came; its time tag is the relay's key and the
    // packet's sequence number.
    std::memcpy (packet, "#bundle", 8);
    writeBigEndian32 (packet + 8, key);
    writeBigEndian32 (packet + 12, sequence);
    writeBigEndian32 (packet + 16, (juce::uint32) size);

    if (relaySender->write (relayHost, relayPort, packet, headerSize + size) != headerSize + size)
        callbacks.malformed();
}

void OscRelay::oscBundleReceived (const juce::OSCBundle& wrapper)
{
    // Anything else on the loopback port did not come through us.
    const auto tag = wrapper.getTimeTag().getRawTimeTag();

    if ((juce::uint32) (tag >> 32) != key || wrapper.size() != 1)
        return;

    callbacks.received (wrapper[0], senderFor ((juce::uint32) tag));
}

void OscRelay::formatError (const char* data, int size)
{
    if (size >= headerSize && std::memcmp (data, "#bundle", 8) == 0 && readBigEndian32 (data + 8) == key)
        callbacks.malformed();
}

juce::String OscRelay::senderFor (juce::uint32 sequence)
{
    const std::lock_guard<std::mutex> guard (sendersLock);
    const auto& slot = senders[sequence % senderSlots];
    return slot.sequence == sequence ? slot.host : juce::String();
}

} // namespace corvane
