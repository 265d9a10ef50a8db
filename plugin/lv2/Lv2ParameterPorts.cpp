// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Lv2ParameterPorts.h"

#include "../../processor/QuellmarAudioProcessor.h"

#include <cmath>

namespace corvane::lv2
{

// Maps control ports to parameters by subtracting the first port's index, so both must share one
// order. Connecting stores the buffers; each run passes values that changed, or whose flag is set,
// to the processor.
static_assert (ParameterPorts::numPorts == QuellmarAudioProcessor::numParameters);

ParameterPorts::ParameterPorts (QuellmarAudioProcessor& owner, std::uint32_t firstPortIndex) noexcept
    : processor (owner)
    , firstPort (firstPortIndex)
{
    applyAllOnNextRun();
}

bool ParameterPorts::connect (std::uint32_t port, void* data) noexcept
{
    // The lower bound is tested first because the unsigned subtraction would wrap around.
    if (port < firstPort || port - firstPort >= (std::uint32_t) numPorts)
        return false;

    buffers[port - firstPort] = static_cast<float*> (data);
    return true;
}

void ParameterPorts::applyChangedValues() noexcept
{
    for (int i = 0; i < numPorts; ++i)
    {
        const float* buffer = buffers[i];

        if (buffer == nullptr)
            continue;

        const float value = *buffer;

        if (!std::isfinite (value))
            continue;

        // exchange stands first so that the flag is cleared even when the value has changed too.
        // Ports skipped above keep their flag for a later run.
        if (applyNextValue[i].exchange (false) || value != lastSeen[i])
        {
            lastSeen[i] = value;
            processor.setParameter (i, value);
        }
    }
}

void ParameterPorts::applyAllOnNextRun() noexcept
{
    for (auto& flag : applyNextValue)
        flag = true;
}

} // namespace corvane::lv2
