// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "encoder/RelaxedAtomic.h"
#include "monitor/MonitorEngine.h"
#include "monitor/lv2/MonitorLv2Controls.h"
#include "monitor/lv2/MonitorLv2HostFeatures.h"
#include "monitor/lv2/MonitorLv2Hrtf.h"
#include "monitor/lv2/MonitorLv2PatchWriter.h"
#include "monitor/lv2/MonitorLv2Ports.h"
#include "monitor/lv2/MonitorLv2Uris.h"
#include "monitor/remote/HeadTrackerEndpoint.h"
#include "monitor/scene/MonitorScene.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <array>
#include <memory>

namespace corvane::monitor::lv2
{

/** One Corvane Monitor in an LV2 host: MonitorEngine behind the ports, turned by the host's
    controls and by the process's head tracker.

    Made and destroyed on any thread (the host's instantiation class); connect, activate,
    deactivate and run in the host's audio class, never at the same time. run takes no lock and
    allocates nothing, for any number of samples.

    Its HRTF is the file the host sets as the hrtf property (patch:Set on the control port, with a
    URID map), read and designed away from the audio thread (MonitorLv2Hrtf); the path in use goes
    back to the host on the notify port, and the host's state keeps the set (MonitorLv2State).
    New instances start with the user's default HRTF, as the other formats do.

    From instantiation to cleanup it is a listener in the scene every Corvane process of the user
    shares (MonitorScene), facing where the head it renders faces: run leaves the yaw and pitch
    it gave the engine in atomics, which the scene's thread reads.
*/
class MonitorLv2Instance
{
public:
    MonitorLv2Instance (double sampleRate, const LV2_Feature* const* features);
    ~MonitorLv2Instance();

    void connect (uint32_t port, void* data) noexcept;
    void activate() noexcept;
    void deactivate() noexcept;
    void run (uint32_t numSamples) noexcept;

    /** The state extension (the host's instantiation class). */
    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, const LV2_Feature* const* features);

    /** The worker extension's work (the host's worker). */
    void work() { hrtf.work(); }

private:
    void reportLatency() noexcept;
    void exchangeMessages() noexcept;

    // The engine works in chunks of this size too; copies of the inputs make any in-place
    // connection of the ports safe.
    static constexpr int chunkSize = 256;

    MonitorEngine engine;
    const MonitorLv2HostFeatures features;
    const MonitorLv2Uris uris;
    // Gives the engine its filters, from its threads: after the engine, so that it goes first.
    MonitorLv2Hrtf hrtf;
    MonitorLv2PatchWriter notifications;
    std::shared_ptr<HeadTrackerEndpoint> tracker;
    MonitorLv2Controls controls;

    // The host's buffers, set in connect (same threading class as run).
    std::array<const float*, numInputs> inputs {};
    std::array<float*, 2> outputs {};
    float* latency = nullptr;
    const LV2_Atom_Sequence* controlIn = nullptr;
    LV2_Atom_Sequence* notifyOut = nullptr;

    std::array<std::array<float, chunkSize>, numInputs> inputCopy {};

    // The first run after activation starts the glides at the host's settings.
    bool settleOnNextRun = true;

    // The head as last rendered, for the scene's thread.
    RelaxedAtomic<float> facingYaw { 0.0f }, facingPitch { 0.0f };

    // Last, so that its thread, which reads the facing, stops before anything else goes.
    std::unique_ptr<MonitorScene> scene;
};

} // namespace corvane::monitor::lv2
