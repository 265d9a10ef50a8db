// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/scene/MonitorScene.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor
{
namespace
{
    constexpr std::uint64_t publishEveryMs = 20;
    constexpr std::uint64_t readEveryMs = 30;

    float finiteOr (float value, float otherwise) noexcept { return std::isfinite (value) ? value : otherwise; }
} // namespace

MonitorScene::MonitorScene (std::string groupToJoin, FacingSource facingNow)
    : connection (std::move (groupToJoin))
    , facing (std::move (facingNow))
    , processId (SharedSceneSegment::currentProcessId())
    , processName (SharedSceneSegment::currentProcessName())
{
}

MonitorScene::~MonitorScene()
{
    stop();
}

float MonitorScene::azimuthOfYaw (float yawDegrees) noexcept
{
    // The panner's azimuth grows to the right (its 0.25 is 90 degrees to the left); the yaw
    // grows to the left. Wrapped into 0..1, both ends being the back.
    const double turns = 0.5 - (double) finiteOr (yawDegrees, 0.0f) / 360.0;
    const double wrapped = turns - std::floor (turns);
    return std::clamp ((float) wrapped, 0.0f, 1.0f);
}

float MonitorScene::elevationOfPitch (float pitchDegrees) noexcept
{
    return std::clamp ((float) (0.5 + (double) finiteOr (pitchDegrees, 0.0f) / 180.0), 0.0f, 1.0f);
}

void MonitorScene::start()
{
    rounds.start ([this] { runOnce(); });
}

void MonitorScene::stop()
{
    rounds.stop();

    const std::lock_guard<std::mutex> guard (lock);
    releaseLocked();
    view = nullptr;
    connection.close();

    if (!shown.empty())
    {
        shown.clear();
        ++shownVersion;
    }
}

void MonitorScene::runOnce()
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto now = SharedSceneSegment::nowMs();

    bool justReady = false;
    view = connection.viewAt (now, &justReady);

    if (view == nullptr)
        return;

    if (justReady)
        lastPublishMs = lastBeatMs = lastReadMs = 0;

    if (SharedSceneConnection::isDue (lastPublishMs, now, publishEveryMs))
    {
        publishLocked (now);
    }

    // Written again with each beat, so that whatever another process may leave in the slot
    // lasts no longer than that.
    if (slot >= 0 && SharedSceneConnection::isDue (lastBeatMs, now, sharedscene::heartbeatIntervalMs))
    {
        view->publish (slot, lastSent);
        view->beat (slot, now);
    }

    if (SharedSceneConnection::isDue (lastReadMs, now, readEveryMs))
    {
        readLocked (now);
    }
}

void MonitorScene::publishLocked (std::uint64_t now)
{
    // Taken over by someone who thought this process gone: a slot of its own again.
    if (slot >= 0 && !view->isClaimedBy (slot, processId))
        slot = -1;

    if (slot < 0)
    {
        slot = view->claim (processId, now);

        if (slot < 0)
            return;

        listenerId = SharedSceneConnection::freshId (processId);
        lastSent = {};
        ownSlots.assign (sharedscene::slotCount, false);
        ownSlots[(size_t) slot] = true;
    }

    const auto head = facing != nullptr ? facing() : Facing {};
    SharedSource listener;
    listener.id = listenerId;
    listener.flags = sharedscene::flag::present | sharedscene::flag::listener;
    listener.azimuth = azimuthOfYaw (head.yawDegrees);
    listener.elevation = elevationOfPitch (head.pitchDegrees);
    listener.processName = processName;

    if (listener != lastSent)
    {
        view->publish (slot, listener);
        lastSent = listener;
    }
}

void MonitorScene::readLocked (std::uint64_t now)
{
    view->read (now, ownSlots, read);

    // Only what a scene window would draw: the sources shown, not other listeners.
    read.erase (std::remove_if (read.begin(), read.end(), [] (const SharedSource& source)
                                { return (source.flags & sharedscene::flag::listener) != 0 || (source.flags & sharedscene::flag::visible) == 0; }),
                read.end());

    if (read != shown)
    {
        shown.swap (read);
        ++shownVersion;
    }
}

void MonitorScene::releaseLocked()
{
    if (view != nullptr && slot >= 0)
        view->release (slot, processId);

    slot = -1;
    listenerId = 0;
    lastSent = {};
    ownSlots.clear();
}

bool MonitorScene::copySourcesIfChanged (std::uint64_t& version, std::vector<SharedSource>& sources) const
{
    const std::lock_guard<std::mutex> guard (lock);

    if (version == shownVersion)
        return false;

    version = shownVersion;
    sources = shown;
    return true;
}

std::uint64_t MonitorScene::getListenerId() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return slot >= 0 ? listenerId : 0;
}

} // namespace corvane::monitor
