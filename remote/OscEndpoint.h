// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "OscRelay.h"
#include "RemoteBatch.h"
#include "RemoteFeedback.h"
#include "RemoteSettings.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace corvane
{

/** The process's one remote-control endpoint while it is open: receives OSC on a UDP port,
    reads each message into pending changes and questions where it arrives, and carries them
    to the message thread, where they are applied and answered; it also sends feedback.

    Changes for one instance that arrive between two turns of the message thread fold into
    their last values. Work for the message thread is posted there, at most one post of each
    kind at a time, through a weak reference: the endpoint may be closed and gone before the
    post is delivered. No thread ever waits for the message thread, and the audio thread is
    never involved.
*/
class OscEndpoint : public std::enable_shared_from_this<OscEndpoint>
{
public:
    /** Bundles held for their time beyond this many are ignored. */
    static constexpr size_t maxScheduledBundles = 64;

    /** Opens an endpoint with these settings; check isListening() for the outcome. */
    static std::shared_ptr<OscEndpoint> open (const RemoteSettings& settings);

    ~OscEndpoint();

    /** Stops receiving and drops what has not been applied yet; any thread, idempotent. */
    void close();

    bool isListening() const { return listening; }

    /** "listening on 127.0.0.1:4001", or why it is not. */
    juce::String getStatusText() const { return statusText; }

    juce::int64 getReceived() const { return received.load(); }
    juce::int64 getIgnored() const { return ignored.load(); }

private:
    explicit OscEndpoint (const RemoteSettings& settings);
    void start();

    // On the relay's threads.
    void elementReceived (const juce::OSCBundle::Element& element, const juce::String& senderHost);
    void packetMalformed();
    void relayIdle();
    void runDueBundles (juce::Time now);
    void queue (RemoteBatch&& batch);

    /** Posts one call of `work` to the message thread, unless the flag says one is posted. */
    void post (std::atomic<bool> OscEndpoint::*posted, void (OscEndpoint::*work)());

    /** The feedback destination's address in dotted form, once known. */
    juce::String getFeedbackAddress();

    // On the message thread.
    void drain();
    void sendFeedback();
    void send (const juce::OSCMessage& message, const juce::String& senderHost);

    const RemoteSettings settings;
    juce::String feedbackHost;
    int feedbackPort = 0;
    bool hasFeedback = false;

    // A feedback host given by name is looked up on the relay thread, where waiting for the
    // name service stalls nothing else; until then, nothing is sent to it.
    std::mutex feedbackAddressLock;
    juce::String feedbackAddress;
    double nextFeedbackLookup = 0.0; // relay thread only

    std::unique_ptr<OscRelay> relay;
    bool listening = false;
    juce::String statusText;

    std::mutex pendingLock;
    RemoteBatch pending;
    std::vector<ScheduledBundle> scheduled;

    std::atomic<bool> closed { false };
    std::atomic<bool> drainPosted { false };
    std::atomic<bool> feedbackPosted { false };
    std::atomic<juce::int64> received { 0 };
    std::atomic<juce::int64> ignored { 0 };
    double lastFeedbackTick = 0.0; // relay thread only

    // Message thread only.
    std::unique_ptr<juce::OSCSender> sender;
    RemoteFeedback feedback;

    JUCE_DECLARE_NON_COPYABLE (OscEndpoint)
};

} // namespace corvane
