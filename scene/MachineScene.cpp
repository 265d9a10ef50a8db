// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "MachineScene.h"

#include "processor/QuellmarAudioProcessor.h"
#include "remote/RemoteApplier.h"

#include <algorithm>
#include <numeric>
#include <tuple>

#include <cmath>

namespace
{
// Shows this process's sources to the other processes of the computer through slots in shared
// memory, and brings theirs here. A background round, runOnce, publishes the live sources, renews
// their heartbeat, collects what others ask of them and reads the other slots. What was asked
// waits in two queues until handleAsyncUpdate passes it to the owning instances. The other way
// round, requestMove and requestChange put requests into another process's slot. threadLock guards
// starting, stopping and the instance count, lock guards the data; where both are held, threadLock
// is taken first.
constexpr juce::uint64 elsewhereBit = 1ull << 63;
constexpr juce::uint64 publishEveryMs = 20;
constexpr juce::uint64 readEveryMs = 20;
constexpr juce::uint64 gestureTimeoutMs = 1000; // a drag whose window has gone quiet ends
constexpr juce::uint64 shownMoveMs = 500;       // a move asked for is shown until its owner publishes it
// Limits what new requests may add to either queue while the message thread is stalled.
constexpr size_t mostMovesWaiting = 256;

bool looksTheSame (const SceneSource& a, const SceneSource& b)
{
    // The position is compared as padX and padY, which may show a move still on its way to its
    // owner, and not as azimuth and elevation.
    return a.serial == b.serial && a.isVisible == b.isVisible && a.padX == b.padX && a.padY == b.padY && a.distance == b.distance && a.width == b.width && a.markerColour == b.markerColour && a.dotColour == b.dotColour && a.isPrepared == b.isPrepared && a.objectNumber == b.objectNumber && a.processId == b.processId && a.processName == b.processName && a.trackName == b.trackName && a.gain == b.gain && a.outputConfig == b.outputConfig && a.attenuation == b.attenuation && a.joinedMs == b.joinedMs;
}
} // namespace

MachineScene::MachineScene (SceneRegistry& registryToShare, std::string groupToJoin)
    : registry (registryToShare)
    , connection (std::move (groupToJoin))
    , processId (SharedSceneSegment::currentProcessId())
    , processName (SharedSceneSegment::currentProcessName())
{
}

MachineScene::~MachineScene()
{
    // At the library's unloading: whatever the count says, the thread goes first.
    {
        const std::lock_guard<std::mutex> guard (threadLock);
        // stop() returns early while instances is above 0, so the count is cleared first. The
        // guard ends before that call because stop() takes threadLock itself, and a std::mutex
        // cannot be taken twice by one thread.
        instances = 0;
    }

    stop();
}

MachineScene& MachineScene::ofProcess()
{
    static MachineScene& scene = []() -> MachineScene&
    {
        // followsEnvironment is set before the outer static is complete, so no thread can get hold
        // of the scene without it.
        static MachineScene made (sceneRegistry, SharedSceneSegment::groupFromEnvironment());
        made.followsEnvironment = true;
        return made;
    }();
    return scene;
}

void MachineScene::instanceCreated()
{
    auto& scene = ofProcess();
    const std::lock_guard<std::mutex> guard (scene.threadLock);

    if (++scene.instances == 1)
        scene.startLocked();
}

void MachineScene::instanceDestroyed()
{
    auto& scene = ofProcess();
    bool last = false;

    {
        // threadLock is free between this count and stop(). If an instance is made in that gap,
        // the count goes from 1 to 0 and back to 1, startLocked finds the scene still running, and
        // stop() leaves it so.
        const std::lock_guard<std::mutex> guard (scene.threadLock);
        last = --scene.instances == 0;
    }

    if (last)
        scene.stop();
}

void MachineScene::start()
{
    const std::lock_guard<std::mutex> guard (threadLock);
    startLocked();
}

void MachineScene::startLocked()
{
    if (running)
        return;

    if (followsEnvironment)
    {
        // The group is read afresh at each start, so a change of the environment since the last
        // stop takes effect. No round is running yet, but lock is still needed against readers
        // such as describeProblems.
        const std::lock_guard<std::mutex> guard (lock);
        connection.close();
        connection.setGroup (SharedSceneSegment::groupFromEnvironment());
    }

    running = true;
    rounds.start ([this] { runOnce(); });
}

void MachineScene::stop()
{
    // Under the thread lock throughout, so that an instance made meanwhile finds the scene
    // either running or stopped and cleared, never half way (the rounds never take this lock).
    const std::lock_guard<std::mutex> threadGuard (threadLock);

    // An instance made meanwhile keeps the process's own going.
    if (instances > 0)
        return;

    // Called without lock, which a round under way needs in order to finish. The pending update is
    // cancelled after this, since until then a round could still trigger another.
    rounds.stop();
    running = false;
    cancelPendingUpdate();

    const std::lock_guard<std::mutex> guard (lock);
    // The slots are released through view, so this has to come before view is cleared and the
    // connection closed.
    releaseAllLocked();
    others.clear();
    listeners.clear();
    moves.clear();
    changes.clear();
    ++othersVersion;
    view = nullptr;
    connection.close();
}

void MachineScene::runOnce()
{
    bool movesWaiting = false;

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto now = SharedSceneSegment::nowMs();

        bool justReady = false;
        view = connection.viewAt (now, &justReady);

        if (view == nullptr)
            return;

        // What was published or read before does not count for a connection that has just become
        // ready. With the three times back at 0, none of the steps below waits out an interval
        // that began earlier.
        if (justReady)
            lastPublishMs = lastBeatMs = lastReadMs = 0;

        // Publishing comes first because the later steps work from what it leaves: the heartbeat
        // writes each entry's lastSent again, requests are looked up by slot and sharedId, and the
        // read is given ownSlots.
        if (SharedSceneConnection::isDue (lastPublishMs, now, publishEveryMs))
        {
            publishLocked (now);
        }

        if (SharedSceneConnection::isDue (lastBeatMs, now, sharedscene::heartbeatIntervalMs))
        {
            beatLocked (now);
        }

        collectRequestsLocked (now);

        if (SharedSceneConnection::isDue (lastReadMs, now, readEveryMs))
        {
            readOthersLocked (now);
        }

        movesWaiting = !moves.empty() || !changes.empty();
    }

    // Triggered after lock is let go, as handleAsyncUpdate takes it first thing. The queues are
    // looked at in each full round, so whatever is still waiting is announced again.
    if (movesWaiting)
        triggerAsyncUpdate();
}

// Brings published, keyed by the registry's serial, into line with the live sources: entries are
// first marked as not live, those met again are marked live, and the rest give up their slots at
// the end. A source that finds no slot is counted in unshared and tried again the next time.
void MachineScene::publishLocked (juce::uint64 now)
{
    registry.copyLiveInto (live);
    int unshared = 0;

    for (auto& entry : published)
        entry.second.isLive = false;

    for (size_t i = 0; i < live.size(); ++i)
    {
        const auto& source = live[i];
        auto found = published.find (source.serial);

        if (found != published.end())
        {
            auto& entry = found->second;
            entry.isLive = true;

            // Taken over by someone (who thought us gone): this source finds a slot again.
            if (!view->isClaimedBy (entry.slot, processId))
            {
                // Erasing makes the iterator invalid. Setting it to end() sends the source through
                // the claim below like a new one, with a new sharedId.
                published.erase (found);
                found = published.end();
            }
        }

        if (found == published.end())
        {
            const int slot = view->claim (processId, now);

            if (slot < 0)
            {
                ++unshared;
                continue;
            }

            Published entry;
            entry.slot = slot;
            entry.isLive = true;
            // Requests carry the id, which tells one meant for this source from one left for the
            // slot's earlier holder. Starting from the count found in the slot keeps
            // collectRequestsLocked from taking an old request for a new one.
            entry.sharedId = SharedSceneConnection::freshId (processId);
            entry.lastRequestCount = view->pendingRequest (slot, entry.sharedId).count;
            found = published.emplace (source.serial, entry).first;
        }

        auto& entry = found->second;
        SharedSource shared;
        shared.joinedMs = source.joinedMs;
        shared.outputConfig = (std::uint32_t) source.outputConfig;
        shared.attenuation = (std::uint32_t) source.attenuation;
        shared.id = entry.sharedId;
        // The number is the place in the registry's live order, from 1, and so it can change: when
        // the first of three sources goes, the other two move from 2 and 3 to 1 and 2.
        shared.objectNumber = (std::uint32_t) i + 1;
        shared.flags = sharedscene::flag::present | (source.isVisible ? sharedscene::flag::visible : 0u) | (source.isMovable ? sharedscene::flag::movable : 0u);
        shared.azimuth = source.azimuth;
        shared.elevation = source.elevation;
        shared.distance = source.distance;
        shared.width = source.width;
        shared.gain = source.gain;
        shared.colour = source.colour;
        shared.processName = processName;

        // Kept while it reads the same, so that an unchanged name makes no new string.
        if (entry.lastSent.name == source.trackName.toRawUTF8())
            shared.name = entry.lastSent.name;
        else
            shared.name = source.trackName.toStdString();

        // A source at rest is not written again here; beatLocked does that with the heartbeat.
        if (shared != entry.lastSent)
        {
            view->publish (entry.slot, shared);
            entry.lastSent = shared;
        }
    }

    // The instances that went away let their slots go.
    for (auto it = published.begin(); it != published.end();)
    {
        if (!it->second.isLive)
        {
            view->release (it->second.slot, processId);
            it = published.erase (it);
        }
        else
        {
            ++it;
        }
    }

    // Built anew after the claims and releases above, so that the next read is told exactly which
    // slots this process holds.
    ownSlots.assign (sharedscene::slotCount, false);

    for (const auto& entry : published)
        ownSlots[(size_t) entry.second.slot] = true;

    counts.unshared = unshared;
}

void MachineScene::beatLocked (juce::uint64 now)
{
    // Written again with each beat, unchanged or not: whatever another process may have left in
    // the slot lasts no longer than that.
    for (const auto& entry : published)
    {
        view->publish (entry.second.slot, entry.second.lastSent);
        view->beat (entry.second.slot, now);
    }
}

void MachineScene::collectRequestsLocked (juce::uint64 now)
{
    // Without a message loop there is nowhere to apply a move.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    for (auto& [serial, entry] : published)
    {
        // Values that remote control in the process holding the port sets on this source.
        for (int field = 0; field < ChangeRequest::fields; ++field)
        {
            const auto change = view->pendingChange (entry.slot, entry.sharedId, field);

            // A different count means a new request. Testing for a difference, and not for a
            // greater count, also holds when the counter wraps round. The count is noted before
            // the value is judged, so an invalid value is passed over once and not looked at
            // again.
            if (change.count != entry.lastChangeCounts[field])
            {
                entry.lastChangeCounts[field] = change.count;

                if (change.valid && changes.size() < mostMovesWaiting)
                    changes.push_back ({ serial, field, change.value });
            }
        }

        const auto request = view->pendingRequest (entry.slot, entry.sharedId);

        if (request.count != entry.lastRequestCount)
        {
            entry.lastRequestCount = request.count;

            if (request.phase == MoveRequest::none)
                continue;

            // The time of the latest request feeds the timeout below: with the last move at 5000
            // ms, a round at 6000 still waits and one at 6001 ends the gesture.
            entry.lastRequestMs = now;
            entry.gestureOpen = request.phase == MoveRequest::moving;

            // While the message thread is busy, a drag's moves give way to its latest.
            if (!moves.empty() && moves.back().serial == serial && moves.back().request.phase == MoveRequest::moving)
                moves.back().request = request;
            else if (moves.size() < mostMovesWaiting)
                moves.push_back ({ serial, request });
        }
        else if (entry.gestureOpen && now - entry.lastRequestMs > gestureTimeoutMs)
        {
            // The window that was dragging may be gone, so a default request is queued in place of
            // the release that did not come. Clearing gestureOpen makes this happen once per drag.
            entry.gestureOpen = false;
            moves.push_back ({ serial, MoveRequest {} });
        }
    }
}

void MachineScene::readOthersLocked (juce::uint64 now)
{
    // others keeps one place for each record read, in the same order, so that place i can be
    // compared with the round before. When a record drops out, those after it move up, differ in
    // serial from what stood there, and are rebuilt.
    counts.reading = view->read (now, ownSlots, read);
    bool changed = read.size() != others.size();
    others.resize (read.size());
    listenersRead.clear();

    for (size_t i = 0; i < read.size(); ++i)
    {
        const auto& shared = read[i];

        // A listener's facing is no source: it is kept apart, for the pad to show.
        if ((shared.flags & sharedscene::flag::listener) != 0)
        {
            changed = changed || others[i].serial != 0;
            // The place stays, emptied, so that the indexes go on matching those of read.
            // appendOthersInto and the lookups pass over a serial of 0.
            others[i] = {};
            listenersRead.push_back ({ shared.id, shared.azimuth, shared.elevation, shared.processId });
            continue;
        }

        SceneSource source;
        // The top bit marks a serial as another process's. It also keeps the serial from being 0,
        // which stands for an empty place.
        source.serial = elsewhereBit | shared.id;
        source.isVisible = (shared.flags & sharedscene::flag::visible) != 0;
        source.isPrepared = (shared.flags & sharedscene::flag::movable) != 0;
        source.azimuth = shared.azimuth;
        source.elevation = shared.elevation;
        source.distance = shared.distance;
        source.width = shared.width;
        source.padX = shared.azimuth;
        // The pad's y runs against the elevation: 0.75 lies at 0.25.
        source.padY = 1.0f - shared.elevation;
        source.markerColour = juce::Colour (shared.colour);
        source.dotColour = shared.distance < 0.25f ? juce::Colour (SceneSource::nearColour) : source.markerColour;
        source.processId = shared.processId;
        source.objectNumber = (int) shared.objectNumber;
        source.sharedSlot = shared.slot;
        source.sharedId = shared.id;
        source.gain = shared.gain;
        source.outputConfig = (int) shared.outputConfig;
        source.attenuation = (int) shared.attenuation;
        source.joinedMs = shared.joinedMs;

        // Reused while it reads the same, so that a still scene makes no new strings.
        source.processName = others[i].serial == source.serial && shared.processName == others[i].processName.toRawUTF8()
                                 ? others[i].processName
                                 : juce::String::fromUTF8 (shared.processName.data(), (int) shared.processName.size());

        source.trackName = others[i].serial == source.serial && shared.name == others[i].trackName.toRawUTF8()
                               ? others[i].trackName
                               : juce::String::fromUTF8 (shared.name.data(), (int) shared.name.size());

        // A move asked for from here shows where it was asked to, until its owner has it.
        if (auto shown = shownMoves.find (source.serial); shown != shownMoves.end())
        {
            // A request travels in 16-bit steps, about 0.000015 each over a range of 1, so a
            // tolerance of 0.0001 allows for rounding. If the owner does not follow, the shown
            // position lapses after shownMoveMs: asked for at 1000 ms, it holds until 1500, and
            // then the published position is shown again.
            const bool arrived = std::abs (source.padX - shown->second.padX) < 1.0e-4f && std::abs (source.padY - shown->second.padY) < 1.0e-4f;

            if (arrived || now > shown->second.untilMs)
            {
                shownMoves.erase (shown);
            }
            else
            {
                source.padX = shown->second.padX;
                source.padY = shown->second.padY;
            }
        }

        if (!looksTheSame (source, others[i]))
        {
            others[i] = source;
            changed = true;
        }
    }

    // Moves asked of sources that have gone since are forgotten with time too.
    for (auto it = shownMoves.begin(); it != shownMoves.end();)
        it = now > it->second.untilMs ? shownMoves.erase (it) : std::next (it);

    if (listenersRead != listeners)
    {
        listeners.swap (listenersRead);
        changed = true;
    }

    if (changed)
        ++othersVersion;
}

void MachineScene::releaseAllLocked()
{
    if (view != nullptr)
        for (const auto& entry : published)
            view->release (entry.second.slot, processId);

    published.clear();
    ownSlots.clear();
}

void MachineScene::appendOthersInto (std::vector<SceneSource>& records) const
{
    const std::lock_guard<std::mutex> guard (lock);

    for (const auto& source : others)
        if (source.serial != 0)
            records.push_back (source);
}

void MachineScene::copyListenersInto (std::vector<Listener>& found) const
{
    const std::lock_guard<std::mutex> guard (lock);
    found = listeners;
}

bool MachineScene::othersChanged()
{
    const std::lock_guard<std::mutex> guard (lock);
    // Asking uses the answer up: a second caller would get false for the same change, so this
    // serves one observer. The version also rises for changed listeners, for moves asked for here
    // and when the scene stops.
    const bool changed = othersVersion != othersVersionSeen;
    othersVersionSeen = othersVersion;
    return changed;
}

bool MachineScene::findOther (juce::uint64 serial, SceneSource& found) const
{
    const std::lock_guard<std::mutex> guard (lock);

    for (const auto& source : others)
    {
        if (source.serial == serial && serial != 0)
        {
            found = source;
            return true;
        }
    }

    return false;
}

bool MachineScene::requestMove (juce::uint64 serial, float azimuth, float elevation, MoveRequest::Phase phase)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (view == nullptr || connection.getState() != SharedSceneView::State::ready)
        return false;

    for (auto& source : others)
    {
        if (source.serial != serial || serial == 0)
            continue;

        if (!view->requestMove (source.sharedSlot, source.sharedId, azimuth, elevation, phase))
            return false;

        // As the owner will have it: its values are a 16-bit step apart.
        const auto request = MoveRequest::decode (MoveRequest::encode ({ azimuth, elevation, 0, phase }, source.sharedId), source.sharedId);
        // The entry is changed at once, so that the pad follows a drag without waiting for the
        // next read. shownMoves then holds the position against reads that still bring the old
        // one.
        source.padX = request.azimuth;
        source.padY = 1.0f - request.elevation;
        shownMoves[serial] = { source.padX, source.padY, SharedSceneSegment::nowMs() + shownMoveMs };
        ++othersVersion;
        return true;
    }

    return false;
}

void MachineScene::handleAsyncUpdate()
{
    std::vector<Move> taken;
    std::vector<Change> changesTaken;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // The queues are emptied under lock and worked off without it. A notification to the host
        // may lead back into this scene, for instance when an instance is destroyed, and the same
        // thread could not take the mutex again.
        taken.swap (moves);
        changesTaken.swap (changes);
    }

    applyChanges (changesTaken);

    constexpr auto azimuth = QuellmarAudioProcessor::azimuthIndex;
    constexpr auto elevation = QuellmarAudioProcessor::elevationIndex;

    // As a drag in this process's own window: the host may release or delete the instance inside
    // any of these notifications, and the next one is sent only while it is still there. An
    // instance whose host keeps the parameters to itself (see mayChangeParametersFromOutside)
    // is not moved from outside, whoever asks.
    for (const auto& move : taken)
    {
        // Kept from one update to the next, as a drag can span many: its first move opens the
        // gesture, later ones find it open, and the release closes it. If opening fails this stays
        // false, and no end is sent.
        auto& open = gesturesOpen[move.serial];
        const auto request = move.request;

        // A request with phase none opens nothing and sets no direction; it just closes a gesture
        // that is open. A release that finds none open goes through all three steps in this one
        // turn: open, set, close.
        if (request.phase != MoveRequest::none && !open)
            registry.callOwner (move.serial, [&open] (QuellmarAudioProcessor& owner)
                                { open = owner.mayChangeParametersFromOutside() && owner.beginParameterChangeGesture (azimuth)
                                         && owner.beginParameterChangeGesture (elevation); });

        if (request.phase != MoveRequest::none)
            registry.callOwner (move.serial, [request] (QuellmarAudioProcessor& owner)
                                { if (owner.mayChangeParametersFromOutside())
                                      owner.setDirectionNotifyingHost (request.azimuth, request.elevation); });

        if (request.phase != MoveRequest::moving && open)
            registry.callOwner (move.serial, [] (QuellmarAudioProcessor& owner)
                                { if (owner.endParameterChangeGesture (azimuth))
                                      owner.endParameterChangeGesture (elevation); });

        if (request.phase != MoveRequest::moving)
            gesturesOpen.erase (move.serial);
    }
}

void MachineScene::applyChanges (const std::vector<Change>& taken)
{
    // Gathered per instance into one change, made as remote control makes its own: through the
    // host, one gesture per parameter, the settings as the options panel sets them.
    std::map<juce::uint64, corvane::InstanceChange> perInstance;

    // Within one batch, a later value for the same setting replaces the earlier: gain 0.2 followed
    // by 0.7 reaches the instance as 0.7 alone.
    for (const auto& change : taken)
    {
        auto& instance = perInstance[change.serial];

        // The fields up to distance serve as indexes into position.parts. The values come from
        // another process and are brought into range here: an attenuation of 2.6 rounds to 3, one
        // of 7.2 ends at 5, and the switches are on from 0.5.
        if (change.field <= ChangeRequest::distance)
        {
            corvane::PositionChange position;
            position.parts[(size_t) change.field] = std::clamp ((double) change.value, 0.0, 1.0);
            instance.changePosition (position);
        }
        else if (change.field == ChangeRequest::width)
            instance.width = std::clamp (change.value, 0.0f, 1.0f);
        else if (change.field == ChangeRequest::gain)
            instance.gain = std::clamp (change.value, 0.0f, 1.0f);
        else if (change.field == ChangeRequest::outputConfig)
            instance.outputConfig = change.value >= 0.5f ? 1 : 0;
        else if (change.field == ChangeRequest::attenuation)
            instance.attenuation = std::clamp ((int) std::lround (change.value), 0, 5);
        else if (change.field == ChangeRequest::showInScene)
            instance.showInScene = change.value >= 0.5f;
    }

    // The capture needs its initialiser, because C++17 does not let a lambda capture a structured
    // binding by name.
    for (const auto& [serial, change] : perInstance)
        registry.callOwner (serial, [&change = change] (QuellmarAudioProcessor& owner)
                            { corvane::RemoteApplier::applyChange (owner, change); });
}

void MachineScene::sceneOrder (const std::vector<SceneSource>& records, std::vector<size_t>& order) const
{
    // When each joined the scene, then by process and number there (instances made in the same
    // millisecond keep their order). This process's own records come first, in its registry's
    // order, which is also the order in which they joined: alone, the scene keeps that order.
    const auto key = [this, &records] (size_t i)
    {
        // For this process's own records i + 1 stands in for the object number, which is right
        // only while they come first in records, as objectOrder puts them.
        const auto& record = records[i];
        return record.isElsewhere() ? std::make_tuple (record.joinedMs, record.processId, record.objectNumber)
                                    : std::make_tuple (record.joinedMs, processId, (int) i + 1);
    };

    // The result is a list of indexes; records itself is not rearranged. With own records that
    // joined at 100 and 300, and another process's at 200 in third place, the order becomes 0, 2,
    // 1.
    order.resize (records.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&key] (size_t a, size_t b) { return key (a) < key (b); });
}

std::vector<juce::uint64> MachineScene::objectOrder() const
{
    auto records = registry.getRecords();
    appendOthersInto (records);

    std::vector<size_t> order;
    sceneOrder (records, order);
    std::vector<juce::uint64> serials;

    for (const auto position : order)
        serials.push_back (records[position].serial);

    return serials;
}

bool MachineScene::requestChange (juce::uint64 serial, int field, float value)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (view == nullptr)
        return false;

    // The owner picks the value up in collectRequestsLocked and applies it later in applyChanges,
    // so the result speaks of the request and not of the parameter.
    for (const auto& source : others)
        if (source.serial == serial && serial != 0)
            return view->requestChange (source.sharedSlot, source.sharedId, field, value);

    return false;
}

juce::String MachineScene::describeProblems() const
{
    const std::lock_guard<std::mutex> guard (lock);
    juce::StringArray lines;
    const auto localOnly = juce::String (": this window shows this program's sources only.");

    const auto state = connection.getState();
    const auto* mapped = connection.currentView();

    // At most one of these three lines is given, with the connection's own problem before anything
    // the shared memory holds.
    if (const auto problem = connection.getProblem(); !problem.empty())
        lines.add ("The scene of this computer is not shared (" + juce::String (problem) + ")" + localOnly);
    else if (state == SharedSceneView::State::otherLayout)
        lines.add ("The scene of this computer is kept by a Corvane of another version (layout " + juce::String (mapped != nullptr ? (int) mapped->headerVersion() : 0) + ")" + localOnly);
    else if (state == SharedSceneView::State::unrecognised && mapped != nullptr)
        lines.add ("The scene of this computer holds something Corvane cannot read" + localOnly);

    if (counts.unshared > 0)
        lines.add (juce::String (counts.unshared) + (counts.unshared == 1 ? " source" : " sources") + " of this program not shared: the scene of this computer holds " + juce::String ((int) sharedscene::slotCount) + ".");

    const int skipped = counts.reading.invalid + counts.reading.duplicates;

    if (skipped > 0)
        lines.add (juce::String (skipped) + " entries of the scene of this computer skipped: they do not read right.");

    return lines.joinIntoString ("\n");
}

MachineScene::Counts MachineScene::getCounts() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return counts;
}
