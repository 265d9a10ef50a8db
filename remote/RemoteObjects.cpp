// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemoteObjects.h"

#include "RemoteApplier.h"
#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"
#include "scene/MachineScene.h"

namespace corvane
{

// Gives remote control one way to list, read and change scene objects, whichever process they live
// in. Each serial from the scene's order is tested with isElsewhereSerial: this process's own go
// through sceneRegistry.callOwner to the processor itself, the others are read from MachineScene
// and changed by requests to it. An object may leave between two calls, so a serial from an
// earlier listing can read back as nothing.
std::vector<juce::uint64> RemoteObjects::serials()
{
    return MachineScene::ofProcess().objectOrder();
}

std::optional<InstanceValues> RemoteObjects::valuesOf (juce::uint64 serial)
{
    std::optional<InstanceValues> values;

    if (MachineScene::isElsewhereSerial (serial))
    {
        SceneSource other;

        if (!MachineScene::ofProcess().findOther (serial, other))
            return values;

        values.emplace();
        // Copied by position, so the order here has to be that of the parameter indices; apply
        // uses the same indices in its requests.
        const float parameters[] = { other.azimuth, other.elevation, other.distance, other.width, other.gain };
        std::copy (std::begin (parameters), std::end (parameters), values->parameters);
        values->outputConfig = other.outputConfig;
        values->attenuation = other.attenuation;
        values->showInScene = other.isVisible;
        return values;
    }

    // The result stays empty unless the callback runs and fills it.
    sceneRegistry.callOwner (serial, [&values] (QuellmarAudioProcessor& processor)
                             { values = InstanceValues::of (processor); });
    return values;
}

void RemoteObjects::apply (juce::uint64 serial, const InstanceChange& change)
{
    if (!MachineScene::isElsewhereSerial (serial))
    {
        sceneRegistry.callOwner (serial, [&change] (QuellmarAudioProcessor& processor)
                                 { RemoteApplier::applyChange (processor, change); });
        return;
    }

    // Another process's source: the position is worked out here against its values as last
    // published, and each value it ends at is asked of its owner.
    const auto before = valuesOf (serial);

    if (!before)
        return;

    float values[QuellmarAudioProcessor::numParameters];
    bool touched[QuellmarAudioProcessor::numParameters] = {};
    std::copy (std::begin (before->parameters), std::end (before->parameters), values);
    RemoteApplier::resolveParameters (change, values, touched);

    auto& scene = MachineScene::ofProcess();

    // Sending the untouched values too would put last published values back over anything the
    // owner has changed since.
    for (int i = 0; i < QuellmarAudioProcessor::numParameters; ++i)
        if (touched[i])
            scene.requestChange (serial, i, values[i]);

    // A request carries one float, so choices and switches travel as numbers.
    if (change.outputConfig)
        scene.requestChange (serial, ChangeRequest::outputConfig, (float) *change.outputConfig);

    if (change.attenuation)
        scene.requestChange (serial, ChangeRequest::attenuation, (float) *change.attenuation);

    if (change.showInScene)
        scene.requestChange (serial, ChangeRequest::showInScene, *change.showInScene ? 1.0f : 0.0f);
}

} // namespace corvane
