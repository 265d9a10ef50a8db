// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "scene/SceneRoundThread.h"
#include "scene/SharedSceneConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::monitor
{

/** Corvane Monitor's place in the scene that every Corvane process of this user shares (see
    SharedSceneSegment): one slot, marked as a listener, that says where the listener faces, and
    a copy of every source of the scene, for the editor to draw around the head.

    A thread of its own publishes the facing, keeps the slot's heartbeat and reads the others'
    sources; it lets the slot go when it stops. The audio thread never comes here: the facing is
    asked for on this thread (the parameters are atomics).

    The facing is written in the panner's units: azimuth 0.5 is the front and a smaller value
    lies to the left (the panner's 0.25 is 90 degrees to the left), elevation 0.5 is the horizon
    and 1 straight up. The head's yaw turns the other way round (positive to the left).
*/
class MonitorScene
{
public:
    struct Facing
    {
        float yawDegrees = 0.0f, pitchDegrees = 0.0f;
    };

    /** Called on the scene's thread for the listener's facing now. */
    using FacingSource = std::function<Facing()>;

    /** Shares the facing in the scene of a group (see SharedSceneSegment; "off" shares nothing). */
    MonitorScene (std::string group, FacingSource facing);
    ~MonitorScene();

    MonitorScene (const MonitorScene&) = delete;
    MonitorScene& operator= (const MonitorScene&) = delete;

    void start();

    /** Stops the thread and gives the slot up. */
    void stop();

    /** One round of the thread's work (open, publish, beat, read), for tests that drive it
        without the thread. */
    void runOnce();

    /** Copies out the sources of the scene that are shown (listeners and hidden sources left
        out), when they changed since `version`; false, and `sources` untouched, when not. */
    bool copySourcesIfChanged (std::uint64_t& version, std::vector<SharedSource>& sources) const;

    /** The id of the listener's slot's record while it is published, else 0. */
    std::uint64_t getListenerId() const;

    /** The panner's normalised azimuth and elevation of a facing. */
    static float azimuthOfYaw (float yawDegrees) noexcept;
    static float elevationOfPitch (float pitchDegrees) noexcept;

private:
    void publishLocked (std::uint64_t nowMs);
    void readLocked (std::uint64_t nowMs);
    void releaseLocked();

    const FacingSource facing;
    const std::uint32_t processId;
    const std::string processName;

    mutable std::mutex lock;
    SharedSceneConnection connection;
    SharedSceneView* view = nullptr; // the connection's, while usable
    int slot = -1;
    SharedSource lastSent;
    std::uint64_t listenerId = 0;
    std::vector<bool> ownSlots;
    std::vector<SharedSource> read, shown;
    std::uint64_t shownVersion = 1;
    std::uint64_t lastPublishMs = 0, lastBeatMs = 0, lastReadMs = 0;

    SceneRoundThread rounds { std::chrono::milliseconds (10) };
};

} // namespace corvane::monitor
