// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_osc/juce_osc.h>

#include <functional>
#include <mutex>

namespace corvane
{

/** Receives OSC packets on a UDP port and delivers each, parsed by the framework, together
    with the address of the host that sent it.

    The framework's receiver reads its socket without the sender's address, which answers to
    questions need. So a thread of ours reads the public socket, and hands each packet on over
    loopback to a framework receiver of our own, wrapped in a bundle whose time tag names the
    packet: a random key for this relay and a sequence number, under which the sender waits in
    a small table. Everything else about the packet is parsed by the framework exactly as if it
    had arrived on its own.

    The callbacks run on the relay's two threads, never on the message thread; close() stops
    both and may be called from any thread. Nothing here waits for the message thread.
*/
class OscRelay : private juce::Thread, private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    struct Callbacks
    {
        /** A message or bundle arrived; senderHost is empty when it cannot be told. */
        std::function<void (const juce::OSCBundle::Element&, const juce::String& senderHost)> received;

        /** A packet arrived that is not OSC. */
        std::function<void()> malformed;

        /** Runs on the relay thread at least every 10 ms while it is open. */
        std::function<void()> idle;
    };

    enum class Result
    {
        listening,
        badAddress, // not an IPv4 address of this computer
        portInUse,
        noSocket
    };

    explicit OscRelay (Callbacks callbacks);
    ~OscRelay() override;

    /** Binds the public port on one address (all interfaces for 0.0.0.0) and starts. */
    Result open (const juce::String& bindAddress, int port);

    void close();

    /** Whether a text is a dotted IPv4 address, as the socket layer takes it. */
    static bool isIPv4Address (const juce::String& text);

private:
    static constexpr int headerSize = 20; // "#bundle", time tag, element size
    static constexpr int maxPacketSize = 65507 - headerSize;
    static constexpr juce::uint32 senderSlots = 256;

    void run() override;
    void relay (char* packet, int size, const juce::String& senderHost);

    void oscMessageReceived (const juce::OSCMessage&) override {}
    void oscBundleReceived (const juce::OSCBundle& wrapper) override;
    void formatError (const char* data, int size);

    juce::String senderFor (juce::uint32 sequence);

    Callbacks callbacks;
    const juce::uint32 key;

    std::unique_ptr<juce::DatagramSocket> publicSocket, relaySocket, relaySender;
    std::unique_ptr<juce::OSCReceiver> receiver;
    int relayPort = 0;
    bool isOpen = false;

    std::mutex sendersLock;
    juce::uint32 nextSequence = 0; // relay thread only
    struct Sender
    {
        juce::uint32 sequence = 0;
        juce::String host;
    };
    Sender senders[senderSlots];

    JUCE_DECLARE_NON_COPYABLE (OscRelay)
};

} // namespace corvane
