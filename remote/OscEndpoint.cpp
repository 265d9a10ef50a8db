// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "OscEndpoint.h"

#include "HostLookup.h"
#include "RemoteApplier.h"
#include "RemoteMessageHandler.h"
#include "processor/SceneRegistry.h"

#include <juce_events/juce_events.h>

namespace corvane
{
namespace
{
    /** The serial of object n at position n - 1: the scene's order. */
    std::vector<juce::uint64> objectSerials()
    {
        std::vector<juce::uint64> serials;

        for (const auto& record : sceneRegistry.getRecords())
            serials.push_back (record.serial);

        return serials;
    }

    double secondsNow()
    {
        return juce::Time::getMillisecondCounterHiRes() * 0.001;
    }
} // namespace

std::shared_ptr<OscEndpoint> OscEndpoint::open (const RemoteSettings& settings)
{
    // Started only once shared, so that the threads can hand out weak references to it.
    std::shared_ptr<OscEndpoint> endpoint (new OscEndpoint (settings));
    endpoint->start();
    return endpoint;
}

OscEndpoint::OscEndpoint (const RemoteSettings& settingsToUse)
    : settings (settingsToUse)
{
    hasFeedback = settings.getFeedbackDestination (feedbackHost, feedbackPort);

    if (hasFeedback && OscRelay::isIPv4Address (feedbackHost))
        feedbackAddress = feedbackHost;
}

OscEndpoint::~OscEndpoint()
{
    close();
}

void OscEndpoint::start()
{
    OscRelay::Callbacks callbacks;
    callbacks.received = [this] (const juce::OSCBundle::Element& element, const juce::String& senderHost)
    { elementReceived (element, senderHost); };
    callbacks.malformed = [this]
    { packetMalformed(); };
    callbacks.idle = [this]
    { relayIdle(); };

    relay = std::make_unique<OscRelay> (std::move (callbacks));
    const auto port = juce::String (settings.port);

    switch (relay->open (settings.bindAddress, settings.port))
    {
        case OscRelay::Result::listening:
            listening = true;
            statusText = "listening on " + settings.bindAddress + ":" + port;
            if (settings.bindAddress == RemoteSettings::allInterfaces)
                statusText << " (all network interfaces)";
            break;
        case OscRelay::Result::portInUse:
            statusText = "port " + port + " is in use by another program";
            break;
        case OscRelay::Result::badAddress:
            statusText = "cannot listen on " + settings.bindAddress + ": not an address of this computer";
            break;
        case OscRelay::Result::noSocket:
            statusText = "cannot open a network socket";
            break;
    }
}

void OscEndpoint::close()
{
    if (closed.exchange (true))
        return;

    if (relay != nullptr)
        relay->close();
}

//==============================================================================
void OscEndpoint::elementReceived (const juce::OSCBundle::Element& element, const juce::String& senderHost)
{
    RemoteBatch batch;
    RemoteMessageHandler (objectSerials(), senderHost, juce::Time::getCurrentTime()).handle (element, batch);
    queue (std::move (batch));
}

void OscEndpoint::packetMalformed()
{
    ++received;
    ++ignored;
}

void OscEndpoint::relayIdle()
{
    runDueBundles (juce::Time::getCurrentTime());

    if (!hasFeedback)
        return;

    const double now = secondsNow();

    if (getFeedbackAddress().isEmpty())
    {
        if (now < nextFeedbackLookup)
            return;

        const auto address = lookUpIPv4Address (feedbackHost);
        nextFeedbackLookup = now + 5.0;

        if (address.isEmpty())
            return;

        const std::lock_guard<std::mutex> guard (feedbackAddressLock);
        feedbackAddress = address;
    }

    if (now - lastFeedbackTick >= RemoteFeedback::minimumInterval)
    {
        lastFeedbackTick = now;
        post (&OscEndpoint::feedbackPosted, &OscEndpoint::sendFeedback);
    }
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
        RemoteMessageHandler (objectSerials(), bundle.senderHost, now).handle (bundle.bundle, batch);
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

juce::String OscEndpoint::getFeedbackAddress()
{
    const std::lock_guard<std::mutex> guard (feedbackAddressLock);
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

    for (const auto& reply : RemoteApplier::answerQueries (batch, received, ignored))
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
