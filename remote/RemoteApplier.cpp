// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemoteApplier.h"

#include "AdmCoordinates.h"
#include "InstanceValues.h"
#include "RemoteObjects.h"
#include "RemoteReplies.h"
#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace corvane
{
namespace
{
    constexpr int numParameters = QuellmarAudioProcessor::numParameters;

    /** Moves the three position parameters by one step: parameter values directly, Cartesian
        parts against the position as it stands.
    */
    void applyPositionStep (const PositionChange& step, float* values)
    {
        if (step.kind == PositionChange::Kind::parameters)
        {
            for (size_t i = 0; i < step.parts.size(); ++i)
                if (step.parts[i])
                    values[i] = (float) *step.parts[i];

            return;
        }

        const adm::Polar before { adm::parameterToAzimuth (values[0]), adm::parameterToElevation (values[1]), adm::parameterToDistance (values[2]) };
        auto position = adm::toCartesian (before);

        if (step.parts[0])
            position.x = *step.parts[0];
        if (step.parts[1])
            position.y = *step.parts[1];
        if (step.parts[2])
            position.z = *step.parts[2];

        const auto after = adm::toPolar (adm::limited (position), before);
        values[0] = adm::azimuthToParameter (after.azimuth);
        values[1] = adm::elevationToParameter (after.elevation);
        values[2] = adm::distanceToParameter (after.distance);
    }

} // namespace

void RemoteApplier::resolveParameters (const InstanceChange& change, float* values, bool* touched)
{
    for (const auto& step : change.position)
    {
        applyPositionStep (step, values);

        for (int i = 0; i < 3; ++i)
            touched[i] = touched[i] || step.kind == PositionChange::Kind::cartesian || step.parts[(size_t) i].has_value();
    }

    if (change.width)
    {
        values[QuellmarAudioProcessor::widthIndex] = *change.width;
        touched[QuellmarAudioProcessor::widthIndex] = true;
    }

    if (change.gain)
    {
        values[QuellmarAudioProcessor::gainIndex] = *change.gain;
        touched[QuellmarAudioProcessor::gainIndex] = true;
    }
}

void RemoteApplier::applyChange (QuellmarAudioProcessor& processor, const InstanceChange& change)
{
    float values[numParameters];
    bool touched[numParameters] = {};

    for (int i = 0; i < numParameters; ++i)
        values[i] = processor.getParameter (i);

    resolveParameters (change, values, touched);

    // A host that cannot learn of the change would show and save other values than the
    // audio's: its parameters stay as they are (the settings below are the plug-in's own).
    if (!processor.mayChangeParametersFromOutside())
        std::fill (std::begin (touched), std::end (touched), false);

    // One gesture per parameter around the whole change, so that a position moves as one step
    // of automation. The host may delete or release the instance inside any notification:
    // from then on the change stops and the instance is left alone.
    for (int i = 0; i < numParameters; ++i)
        if (touched[i] && !processor.beginParameterChangeGesture (i))
            return;

    for (int i = 0; i < numParameters; ++i)
        if (touched[i] && !processor.setParameterNotifyingHost (i, values[i]))
            return;

    for (int i = 0; i < numParameters; ++i)
        if (touched[i] && !processor.endParameterChangeGesture (i))
            return;

    if (change.outputConfig && !processor.setIdxOutputConfig (*change.outputConfig))
        return;

    if (change.attenuation && !processor.setIdxDistAttenuationFactor (*change.attenuation))
        return;

    // As the options panel does it; the flag first, since storing the value tells the host.
    if (change.showInScene)
    {
        processor.sceneNeedsUpdate = true;
        processor.widgetIsVisible = *change.showInScene;
    }
}

void RemoteApplier::applyChanges (const RemoteBatch& batch)
{
    for (const auto& [serial, change] : batch.changes)
        if (!change.isEmpty())
            RemoteObjects::apply (serial, change);
}

std::vector<RemoteApplier::Reply> RemoteApplier::answerQueries (const RemoteBatch& batch, juce::int64 received, juce::int64 ignored, const ReplyFilter& mayAnswer)
{
    std::vector<Reply> replies;

    const auto add = [&] (const RemoteQueryRequest& query, juce::OSCMessage&& message)
    {
        if (mayAnswer && !mayAnswer (query, message))
            return false;

        replies.push_back ({ std::move (message), query.senderHost });
        return true;
    };

    // The objects as they are now, once for every question of the batch (the instances may have
    // gone, or moved down, since the questions came).
    const auto serials = RemoteObjects::serials();

    for (const auto& query : batch.queries)
    {
        if (query.what == RemoteQuery::status)
        {
            add (query, replies::status (received, ignored));
            continue;
        }

        if (query.what == RemoteQuery::list)
        {
            for (size_t i = 0; i < serials.size(); ++i)
                if (const auto values = RemoteObjects::valuesOf (serials[i]))
                    if (!add (query, replies::listEntry ((int) i + 1, *values)))
                        break;

            continue;
        }

        const auto values = RemoteObjects::valuesOf (query.serial);
        const auto found = std::find (serials.begin(), serials.end(), query.serial);

        if (values && found != serials.end())
            add (query, replies::about (query.what, (int) (found - serials.begin()) + 1, *values));
    }

    return replies;
}

} // namespace corvane
