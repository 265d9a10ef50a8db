// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/lv2/MonitorLv2Instance.h"

#include "monitor/ShippedFilters.h"
#include "monitor/lv2/MonitorLv2PatchReader.h"
#include "monitor/lv2/MonitorLv2State.h"
#include "remote/RemoteSettings.h"

#include <algorithm>
#include <cstring>

namespace corvane::monitor::lv2
{

MonitorLv2Instance::MonitorLv2Instance (double sampleRate, const LV2_Feature* const* hostFeatures)
    : engine (ShippedFilters::load())
    , features (hostFeatures)
    , uris (features.getMap())
    // Never the host's worker: a host may still call work for an instance it has cleaned up (one
    // framework's host leaves the instance's queued jobs in a queue it shares, and runs them),
    // while our own thread goes with the instance.
    , hrtf (engine, sampleRate, nullptr)
{
    engine.prepare (sampleRate, features.getMaximumBlockLength());
    tracker = HeadTrackerEndpoint::acquire();

    // New instances start with the user's default set, as in the other formats; a project the
    // host restores replaces it.
    const auto defaultHrtf = RemoteSettings::load (RemoteSettings::defaultFile (HeadTrackerEndpoint::settingsFileName), HeadTrackerEndpoint::defaultSettings()).defaultHrtf;

    if (defaultHrtf.isNotEmpty())
        hrtf.useFile (defaultHrtf.toStdString());

    scene = std::make_unique<MonitorScene> (SharedSceneSegment::groupFromEnvironment(), [this]
                                            { return MonitorScene::Facing { facingYaw.load(), facingPitch.load() }; });
    scene->start();
}

MonitorLv2Instance::~MonitorLv2Instance()
{
    // Its thread reads the facing: it stops, and the listener leaves the scene, first.
    scene.reset();
}

void MonitorLv2Instance::connect (uint32_t port, void* data) noexcept
{
    auto* value = static_cast<float*> (data);

    if (port < (uint32_t) numInputs)
        inputs[port] = value;
    else if (port == leftOutput || port == rightOutput)
        outputs[port - leftOutput] = value;
    else if (port == latencyPort)
        latency = value;
    else if (port == controlInput)
        controlIn = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == notifyOutput)
        notifyOut = static_cast<LV2_Atom_Sequence*> (data);
    else
        controls.connect (port, value);
}

void MonitorLv2Instance::activate() noexcept
{
    engine.reset();
    settleOnNextRun = true;
    reportLatency();
}

void MonitorLv2Instance::deactivate() noexcept
{
    engine.reset();
}

void MonitorLv2Instance::reportLatency() noexcept
{
    if (latency != nullptr)
        *latency = (float) engine.getLatencySamples();
}

void MonitorLv2Instance::exchangeMessages() noexcept
{
    notifications.begin (notifyOut, uris);

    MonitorLv2PatchReader::read (controlIn, uris, [this] (const MonitorLv2PatchReader::Message& message)
                                 {
                                     if (message.kind == MonitorLv2PatchReader::Message::setHrtf)
                                         hrtf.choose (message.path, message.length);
                                     else
                                         hrtf.askForPath(); });

    hrtf.update();

    // Without a notify port there is nobody to tell; without room, the next run tries again.
    if (hrtf.shouldTell() && (notifyOut == nullptr || !uris.isValid() || notifications.writeHrtf (hrtf.getPathInUse().text.data(), (uint32_t) hrtf.getPathInUse().length)))
        hrtf.told();
}

LV2_State_Status MonitorLv2Instance::save (LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* stateFeatures)
{
    return MonitorLv2State::save (hrtf, uris, store, handle, stateFeatures);
}

LV2_State_Status MonitorLv2Instance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, const LV2_Feature* const* stateFeatures)
{
    return MonitorLv2State::restore (hrtf, uris, retrieve, handle, stateFeatures);
}

void MonitorLv2Instance::run (uint32_t numSamples) noexcept
{
    exchangeMessages();
    controls.apply (engine, tracker->getPackedHead());
    facingYaw = controls.getYawDegrees();
    facingPitch = controls.getPitchDegrees();

    if (settleOnNextRun)
    {
        // Gain, bypass and rotation land on the settings instead of gliding there from the
        // defaults; nothing has been heard yet.
        engine.reset();
        settleOnNextRun = false;
    }

    reportLatency();

    const bool connected = std::all_of (inputs.begin(), inputs.end(), [] (const float* p)
                                        { return p != nullptr; }) &&
                           outputs[0] != nullptr && outputs[1] != nullptr;

    if (!connected)
        return;

    for (uint32_t offset = 0; offset < numSamples; offset += chunkSize)
    {
        const int n = (int) std::min<uint32_t> (chunkSize, numSamples - offset);
        const float* chunkIn[numInputs];

        for (int channel = 0; channel < numInputs; ++channel)
        {
            auto& copy = inputCopy[(size_t) channel];
            std::memcpy (copy.data(), inputs[(size_t) channel] + offset, (size_t) n * sizeof (float));
            chunkIn[channel] = copy.data();
        }

        float* const chunkOut[2] { outputs[0] + offset, outputs[1] + offset };
        engine.process (chunkIn, chunkOut, n);
    }
}

} // namespace corvane::monitor::lv2
