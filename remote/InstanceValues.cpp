// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "InstanceValues.h"

#include "processor/QuellmarAudioProcessor.h"

namespace corvane
{

InstanceValues InstanceValues::of (QuellmarAudioProcessor& processor)
{
    InstanceValues values;

    for (int i = 0; i < QuellmarAudioProcessor::numParameters; ++i)
        values.parameters[i] = processor.getParameter (i);

    values.outputConfig = processor.idxOutputConfig;
    values.attenuation = processor.idxDistAttenuationFactor;
    values.showInScene = processor.widgetIsVisible;
    return values;
}

bool InstanceValues::operator== (const InstanceValues& other) const
{
    for (int i = 0; i < 5; ++i)
        if (parameters[i] != other.parameters[i])
            return false;

    return outputConfig == other.outputConfig && attenuation == other.attenuation && showInScene == other.showInScene;
}

} // namespace corvane
