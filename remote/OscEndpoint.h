// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BackgroundHostLookup.h"
#include "DatagramReceiver.h"
#include "RemoteBatch.h"
#include "RemoteFeedback.h"
#include "RemoteReplyLimiter.h"
#include "RemoteSettings.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace corvane
{

/** The process's one remote-control endpoint while it is open: receives OSC on a UDP port,
    reads each datagram into pending changes and questions where it arrives, and carries them
    to the message thread, where they are applied and answered; it also sends feedback.

    Each datagram is read once, by our own checked reader, on the receiving thread. Changes for
    one instance that arrive between two turns of the message thread fold into their last
    values. Work for the message thread is posted there, at most one post of each kind at a
    time, through a weak reference: the endpoint may be closed and gone before the post is
    delivered. No thread ever waits for the message thread or for a name service, and the
    audio thread is never involved.
*/
class OscEndpoint : public std::enable_shared_from_this<OscEndpoint>
{
public:
    /** Bundles held for their time beyond this many are ignored. */
    static constexpr size_t maxScheduledBundles = 64;

    /** How often a feedback host name that could not be found is looked up again. */
    static constexpr double secondsBetweenLookups = 5.0;

    /** Opens an endpoint with these settings; check isListening() for the outcome. A
        different way of looking host names up may be given (for tests).
    */
    static std::shared_ptr<OscEndpoint> open (const RemoteSettings& settings, BackgroundHostLookup::Lookup lookup = nullptr);

    ~OscEndpoint();

    /** Stops receiving and drops what has not been applied yet; any thread, idempotent. */
    void close();

    bool isListening() const { return listening; }

    /** Whether it does not listen because another program holds the port. */
    bool foundPortInUse() const { return portInUse; }

    /** Whether the port it found in use is free now (a socket bound and let go at once, far
        lighter than another endpoint). */
    bool portLooksFree() const;

    /** Says, with where it listens, that it took the port over from a program that ended. */
    void noteTakenOver();

    /** "listening on 127.0.0.1:4001", or why it is not. */
    juce::String getStatusText() const;

    /** What was wrong with the settings, and what is used instead; empty when nothing. */
    juce::StringArray getProblems() const;

    juce::int64 getReceived() const { return received.load(); }
    juce::int64 getIgnored() const { return ignored.load(); }

    /** The socket's receive buffer, in bytes. */
    int getReceiveBufferSize() const;

private:
    OscEndpoint (const RemoteSettings& settings, BackgroundHostLookup::Lookup lookup);
    void start();

    // On the receiving thread.
    void datagramReceived (const char* data, size_t size, const juce::String& senderHost);
    void datagramOversized();
    void receiverIdle();
    void lookUpFeedbackHost();
    void runDueBundles (juce::Time now);
    void queue (RemoteBatch&& batch);

    /** Posts one call of `work` to the message thread, unless the flag says one is posted. */
    void post (std::atomic<bool> OscEndpoint::*posted, void (OscEndpoint::*work)());

    /** The feedback destination's address in dotted form, once known. */
    juce::String getFeedbackAddress() const;

    void setFeedbackProblem (const juce::String& problem);

    // On the message thread.
    void drain();
    void sendFeedback();
    void send (const juce::OSCMessage& message, const juce::String& senderHost);

    const RemoteSettings settings;
    juce::String feedbackHost;
    int feedbackPort = 0;
    bool hasFeedback = false;

    // Guards the texts below, which the panel reads from the message thread.
    mutable std::mutex textLock;
    juce::String feedbackAddress;
    juce::String statusText;
    juce::StringArray problems;
    juce::String feedbackProblem;

    // Receiving thread only.
    BackgroundHostLookup feedbackLookup;
    double nextFeedbackLookup = 0.0;
    double lastFeedbackTick = 0.0;

    std::unique_ptr<DatagramReceiver> receiver;
    bool listening = false;
    bool portInUse = false;
    juce::String triedAddress; // where it tried to listen
    int triedPort = 0;

    std::mutex pendingLock;
    RemoteBatch pending;
    std::vector<ScheduledBundle> scheduled;

    std::atomic<bool> closed { false };
    std::atomic<bool> drainPosted { false };
    std::atomic<bool> feedbackPosted { false };
    std::atomic<juce::int64> received { 0 };
    std::atomic<juce::int64> ignored { 0 };

    // Message thread only.
    std::unique_ptr<juce::OSCSender> sender;
    RemoteFeedback feedback;
    RemoteReplyLimiter replyLimiter;

    JUCE_DECLARE_NON_COPYABLE (OscEndpoint)
};

} // namespace corvane
