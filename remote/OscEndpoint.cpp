// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "OscEndpoint.h"

#include "EndpointListening.h"
#include "HostLookup.h"
#include "RemoteApplier.h"
#include "RemoteMessageHandler.h"
#include "RemoteObjects.h"
#include "processor/SceneRegistry.h"

#include <juce_events/juce_events.h>

namespace corvane
{
namespace
{
    /** The serial of object n at position n - 1: the scene's order. */
    std::vector<juce::uint64> objectSerials()
    {
        return RemoteObjects::serials();
    }

    double secondsNow()
    {
        return juce::Time::getMillisecondCounterHiRes() * 0.001;
    }
} // namespace

std::shared_ptr<OscEndpoint> OscEndpoint::open (const RemoteSettings& settings, BackgroundHostLookup::Lookup lookup)
{
    // Started only once shared, so that the threads can hand out weak references to it.
    std::shared_ptr<OscEndpoint> endpoint (new OscEndpoint (settings, lookup != nullptr ? lookup : lookUpIPv4Address));
    endpoint->start();
    return endpoint;
}

OscEndpoint::OscEndpoint (const RemoteSettings& settingsToUse, BackgroundHostLookup::Lookup lookup)
    : settings (settingsToUse)
    , problems (settingsToUse.problems)
    , feedbackLookup (lookup)
{
    hasFeedback = settings.getFeedbackDestination (feedbackHost, feedbackPort);

    if (hasFeedback && UdpSocket::isIPv4Address (feedbackHost))
        feedbackAddress = feedbackHost;
}

OscEndpoint::~OscEndpoint()
{
    close();
}

void OscEndpoint::start()
{
    DatagramReceiver::Callbacks callbacks;
    callbacks.received = [this] (const char* data, size_t size, const juce::String& senderHost, int)
    { datagramReceived (data, size, senderHost); };
    callbacks.oversized = [this]
    { datagramOversized(); };
    callbacks.idle = [this]
    { receiverIdle(); };

    receiver = std::make_unique<DatagramReceiver> (std::move (callbacks));

    const auto listeningOn = EndpointListening::open (*receiver, settings);
    listening = listeningOn.isListening();
    portInUse = listeningOn.result == UdpSocket::Result::portInUse;
    triedAddress = listeningOn.address;
    triedPort = listeningOn.port;

    const std::lock_guard<std::mutex> guard (textLock);
    statusText = listeningOn.describe();

    if (listeningOn.fallback.isNotEmpty())
        problems.add (listeningOn.fallback);
}

void OscEndpoint::close()
{
    if (closed.exchange (true))
        return;

    if (receiver != nullptr)
        receiver->close();
}

bool OscEndpoint::portLooksFree() const
{
    UdpSocket probe;
    return probe.bind (triedAddress, triedPort) == UdpSocket::Result::bound;
}

void OscEndpoint::noteTakenOver()
{
    const std::lock_guard<std::mutex> guard (textLock);
    statusText << " (taken over: the program that had the port has ended)";
}

juce::String OscEndpoint::getStatusText() const
{
    const std::lock_guard<std::mutex> guard (textLock);
    return statusText;
}

juce::StringArray OscEndpoint::getProblems() const
{
    const std::lock_guard<std::mutex> guard (textLock);
    auto all = problems;

    if (feedbackProblem.isNotEmpty())
        all.add (feedbackProblem);

    return all;
}

int OscEndpoint::getReceiveBufferSize() const
{
    return receiver != nullptr ? receiver->getReceiveBufferSize() : 0;
}

//==============================================================================
void OscEndpoint::datagramReceived (const char* data, size_t size, const juce::String& senderHost)
{
    RemoteBatch batch;
    RemoteMessageHandler (objectSerials(), senderHost, juce::Time::getCurrentTime()).handleDatagram (data, size, batch);
    queue (std::move (batch));
}

void OscEndpoint::datagramOversized()
{
    ++received;
    ++ignored;
}

void OscEndpoint::receiverIdle()
{
    runDueBundles (juce::Time::getCurrentTime());

    if (!hasFeedback)
        return;

    if (getFeedbackAddress().isEmpty())
    {
        lookUpFeedbackHost();
        return;
    }

    const double now = secondsNow();

    if (now - lastFeedbackTick >= RemoteFeedback::minimumInterval)
    {
        lastFeedbackTick = now;
        post (&OscEndpoint::feedbackPosted, &OscEndpoint::sendFeedback);
    }
}

void OscEndpoint::lookUpFeedbackHost()
{
    // Never waits: a lookup runs on a thread of its own and is only looked at here.
    if (const auto found = feedbackLookup.takeResult())
    {
        if (found->isNotEmpty())
        {
            setFeedbackProblem ({});
            const std::lock_guard<std::mutex> guard (textLock);
            feedbackAddress = *found;
            return;
        }

        setFeedbackProblem ("oscFeedback \"" + settings.feedback + "\": cannot find the address of " + feedbackHost + "; no feedback is sent (trying again every " + juce::String ((int) secondsBetweenLookups) + " s)");
    }

    const double now = secondsNow();

    if (!feedbackLookup.isRunning() && now >= nextFeedbackLookup)
    {
        nextFeedbackLookup = now + secondsBetweenLookups;
        feedbackLookup.start (feedbackHost);
    }
}

void OscEndpoint::setFeedbackProblem (const juce::String& problem)
{
    const std::lock_guard<std::mutex> guard (textLock);
    feedbackProblem = problem;
}

void OscEndpoint::runDueBundles (juce::Time now)
{
    std::vector<ScheduledBundle> due;

    {
        const std::lock_guard<std::mutex> guard (pendingLock);

        for (auto it = scheduled.begin(); it != scheduled.end();)
        {
            if (it->due <= now)
            {
                due.push_back (std::move (*it));
                it = scheduled.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    for (const auto& bundle : due)
    {
        RemoteBatch batch;
        RemoteMessageHandler (objectSerials(), bundle.senderHost, now).handleHeld (bundle, batch);
        queue (std::move (batch));
    }
}

void OscEndpoint::queue (RemoteBatch&& batch)
{
    received += batch.received;
    ignored += batch.ignored;
    batch.received = batch.ignored = 0;

    const bool hasWork = batch.hasWork();

    {
        const std::lock_guard<std::mutex> guard (pendingLock);

        for (auto& bundle : batch.scheduled)
        {
            if (scheduled.size() < maxScheduledBundles)
                scheduled.push_back (std::move (bundle));
            else
            {
                ++received;
                ++ignored;
            }
        }

        batch.scheduled.clear();

        if (hasWork)
            pending.append (std::move (batch));
    }

    if (hasWork)
        post (&OscEndpoint::drainPosted, &OscEndpoint::drain);
}

void OscEndpoint::post (std::atomic<bool> OscEndpoint::*posted, void (OscEndpoint::*work)())
{
    if ((this->*posted).exchange (true))
        return;

    std::weak_ptr<OscEndpoint> weak = weak_from_this();

    const bool delivered = juce::MessageManager::callAsync ([weak, posted, work]
                                                            {
                                                                if (auto self = weak.lock())
                                                                {
                                                                    // Cleared first: what arrives from now on needs a post of its own.
                                                                    (self.get()->*posted) = false;

                                                                    if (!self->closed)
                                                                        (self.get()->*work)();
                                                                } });

    if (!delivered)
        (this->*posted) = false;
}

juce::String OscEndpoint::getFeedbackAddress() const
{
    const std::lock_guard<std::mutex> guard (textLock);
    return feedbackAddress;
}

//==============================================================================
void OscEndpoint::drain()
{
    RemoteBatch batch;

    {
        const std::lock_guard<std::mutex> guard (pendingLock);
        std::swap (batch, pending);
    }

    RemoteApplier::applyChanges (batch);

    // The host may have deleted the last instance while hearing of a change, closing us.
    if (closed)
        return;

    const double now = secondsNow();
    const auto mayAnswer = [this, now] (const RemoteQueryRequest& query, const juce::OSCMessage& reply)
    { return replyLimiter.allow (query, RemoteReplyLimiter::sizeOf (reply), hasFeedback, now); };

    for (const auto& reply : RemoteApplier::answerQueries (batch, received, ignored, mayAnswer))
        send (reply.message, reply.senderHost);
}

void OscEndpoint::sendFeedback()
{
    for (const auto& message : feedback.collect (secondsNow()))
        send (message, {});
}

void OscEndpoint::send (const juce::OSCMessage& message, const juce::String& senderHost)
{
    // Answers go to the feedback destination when there is one, else to the asker's port 4002.
    // Both are addresses by now: nothing here waits for a name service.
    const auto host = hasFeedback ? getFeedbackAddress() : senderHost;
    const int port = hasFeedback ? feedbackPort : RemoteSettings::replyPort;

    if (host.isEmpty())
        return;

    if (sender == nullptr)
    {
        sender = std::make_unique<juce::OSCSender>();

        if (!sender->connect (RemoteSettings::loopback, port))
        {
            sender.reset();
            return;
        }
    }

    sender->sendToIPAddress (host, port, message);
}

} // namespace corvane
