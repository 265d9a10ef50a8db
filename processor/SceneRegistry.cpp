// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SceneRegistry.h"

#include "QuellmarAudioProcessor.h"
#include "scene/SharedSceneSegment.h"

#include <juce_events/juce_events.h>

#include <utility>

SceneRegistry sceneRegistry;

void SceneRegistry::add (QuellmarAudioProcessor& processor)
{
    // The snapshot reads only the processor's own values, so it is taken outside the lock.
    SceneSource record (processor);

    const std::lock_guard<std::mutex> guard (lock);

    // On the clock every process shares: when it joined, the order of the computer's scene.
    // Read under the lock, so that the times never run against the registry's own order.
    record.joinedMs = SharedSceneSegment::nowMs();
    record.serial = nextSerial++;
    records.push_back (record);
    ++changeCount;
}

bool SceneRegistry::remove (QuellmarAudioProcessor& processor)
{
    std::unique_lock<std::mutex> guard (lock);

    const auto found = std::find_if (records.begin(), records.end(), [&] (const SceneSource& r)
                                     { return r.owner == &processor; });

    if (found != records.end())
    {
        records.erase (found);
        ++changeCount;
    }

    // A call into this processor cannot start again (the record is gone); one under way must
    // end before the processor does.
    waitForCallsInto (processor, guard);
    return records.empty();
}

void SceneRegistry::setPrepared (QuellmarAudioProcessor& processor, bool isPrepared)
{
    std::unique_lock<std::mutex> guard (lock);

    for (auto& record : records)
        if (record.owner == &processor)
            record.isPrepared = isPrepared;

    if (!isPrepared)
        waitForCallsInto (processor, guard);
}

void SceneRegistry::waitForCallsInto (const QuellmarAudioProcessor& processor, std::unique_lock<std::mutex>& guard)
{
    // On the message thread itself such a call would be further up this very stack.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = messageManager != nullptr && messageManager->isThisTheMessageThread();

    if (!onMessageThread)
        ownerCallEnded.wait (guard, [&]
                             { return ownerInCall != &processor || ownerCallInHost; });
}

int SceneRegistry::size() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) records.size();
}

SceneSource SceneRegistry::getRecord (int position) const
{
    const std::lock_guard<std::mutex> guard (lock);

    if (position >= 0 && position < (int) records.size())
        return records[(size_t) position];

    return {};
}

std::vector<SceneSource> SceneRegistry::getRecords() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return records;
}

void SceneRegistry::copyRecordsInto (std::vector<SceneSource>& target) const
{
    const std::lock_guard<std::mutex> guard (lock);
    target.assign (records.begin(), records.end());
}

void SceneRegistry::copyLiveInto (std::vector<LiveSource>& target) const
{
    const std::lock_guard<std::mutex> guard (lock);
    target.resize (records.size());

    // Owners are alive while their records are here, and these reads are of atomics.
    for (size_t i = 0; i < records.size(); ++i)
    {
        auto& live = target[i];
        const auto* owner = records[i].owner;
        live.serial = records[i].serial;
        live.joinedMs = records[i].joinedMs;

        if (owner == nullptr)
            continue;

        auto& processor = const_cast<QuellmarAudioProcessor&> (*owner);
        live.isVisible = owner->widgetIsVisible;
        live.isMovable = records[i].isPrepared && owner->mayChangeParametersFromOutside();
        live.azimuth = processor.getParameter (QuellmarAudioProcessor::azimuthIndex);
        live.elevation = processor.getParameter (QuellmarAudioProcessor::elevationIndex);
        live.distance = processor.getParameter (QuellmarAudioProcessor::distanceIndex);
        live.width = processor.getParameter (QuellmarAudioProcessor::widthIndex);
        live.gain = processor.getParameter (QuellmarAudioProcessor::gainIndex);
        live.colour = owner->getWidgetColour().getARGB();
        live.trackName = owner->getTrackName();
        live.outputConfig = owner->idxOutputConfig;
        live.attenuation = owner->idxDistAttenuationFactor;
    }
}

int SceneRegistry::findSerialLocked (juce::uint64 serial) const
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].serial == serial)
            return (int) i;

    return -1;
}

int SceneRegistry::findSerial (juce::uint64 serial) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return findSerialLocked (serial);
}

juce::uint64 SceneRegistry::getChangeCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return changeCount;
}

bool SceneRegistry::refresh()
{
    const std::lock_guard<std::mutex> guard (lock);

    // An instance that arrived or left changes the picture as much as one that moved.
    bool anyChange = changeCount != refreshedChangeCount;
    refreshedChangeCount = changeCount;

    for (auto& record : records)
    {
        if (record.owner == nullptr)
            continue;

        // Owners are alive while their records are here: removal takes this lock first.
        record.isVisible = record.owner->widgetIsVisible;

        // Cleared before reading, so that a change landing during the reload is not lost.
        if (record.owner->sceneNeedsUpdate.exchange (false))
        {
            record.reloadFromOwner();
            anyChange = true;
        }
    }

    return anyChange;
}

bool SceneRegistry::setPadPosition (juce::uint64 serial, float padX, float padY)
{
    const std::lock_guard<std::mutex> guard (lock);
    const int position = findSerialLocked (serial);

    if (position < 0)
        return false;

    records[(size_t) position].padX = padX;
    records[(size_t) position].padY = padY;
    return true;
}

bool SceneRegistry::callOwner (juce::uint64 serial, const std::function<void (QuellmarAudioProcessor&)>& call)
{
    QuellmarAudioProcessor* owner = nullptr;
    QuellmarAudioProcessor* outerOwner = nullptr;
    bool outerInHost = false;

    {
        const std::lock_guard<std::mutex> guard (lock);
        const int position = findSerialLocked (serial);

        if (position < 0 || records[(size_t) position].owner == nullptr || !records[(size_t) position].isPrepared)
            return false;

        // Only the message thread calls owners; a call made while another is under way comes
        // from a message loop the host runs inside its callback, so the outer one is in the host.
        jassert (ownerInCall == nullptr || ownerCallInHost);
        outerOwner = std::exchange (ownerInCall, records[(size_t) position].owner);
        outerInHost = std::exchange (ownerCallInHost, false);
        owner = ownerInCall;
    }

    // The call goes into the host (automation, gestures) without our lock held. The host may
    // delete the owner in there: the call then stops, and only the registry is touched below.
    call (*owner);

    {
        const std::lock_guard<std::mutex> guard (lock);
        ownerInCall = outerOwner;
        ownerCallInHost = outerInHost;
    }

    ownerCallEnded.notify_all();
    return true;
}

bool SceneRegistry::enteringHost (const QuellmarAudioProcessor& processor)
{
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return false;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (ownerInCall != &processor || ownerCallInHost)
            return false;

        ownerCallInHost = true;
    }

    ownerCallEnded.notify_all();
    return true;
}

void SceneRegistry::backFromHost()
{
    const std::lock_guard<std::mutex> guard (lock);
    ownerCallInHost = false;
}

void SceneRegistry::waitUntilNoCallInto (const QuellmarAudioProcessor& processor)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        return;

    std::unique_lock<std::mutex> guard (lock);
    ownerCallEnded.wait (guard, [&]
                         { return ownerInCall != &processor; });
}

bool refreshSceneSources()
{
    return sceneRegistry.refresh();
}
