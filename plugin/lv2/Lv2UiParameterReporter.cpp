// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Lv2UiParameterReporter.h"

#include "Lv2ParameterPorts.h"

#include "../../processor/QuellmarAudioProcessor.h"

namespace corvane::lv2
{

namespace
{
    /** The float protocol of an LV2 UI's port writes. */
    constexpr std::uint32_t floatProtocol = 0;
} // namespace

// A null write function or touch feature is accepted here and checked at each use.
UiParameterReporter::UiParameterReporter (QuellmarAudioProcessor& owner,
                                          std::uint32_t firstParameterPort,
                                          LV2UI_Write_Function writeFunction,
                                          LV2UI_Controller hostController,
                                          const LV2UI_Touch* touch)
    : processor (owner)
    , firstPort (firstParameterPort)
    , write (writeFunction)
    , controller (hostController)
    , touchFeature (touch)
{
    // Notifications can arrive from here on. The destructor undoes both registrations in reverse
    // order, so the processor must outlive this object.
    processor.addListener (this);
    processor.addHostParameterWriter();
}

UiParameterReporter::~UiParameterReporter()
{
    processor.removeHostParameterWriter();
    processor.removeListener (this);
}

// An index past the parameter ports has no control port to write to. The thread test is also false
// when no message manager exists, so nothing is reported then.
bool UiParameterReporter::isReported (int index) const noexcept
{
    return index >= 0 && index < ParameterPorts::numPorts && juce::MessageManager::existsAndIsCurrentThread();
}

void UiParameterReporter::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // The parameter index is an offset from the first parameter port: with firstPort 7, index 2
    // goes to port 9. The value is passed on as received, without any range conversion.
    if (isReported (index) && write != nullptr)
        write (controller, firstPort + (std::uint32_t) index, sizeof (value), floatProtocol, &value);
}

void UiParameterReporter::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    touch (index, true);
}

void UiParameterReporter::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    touch (index, false);
}

void UiParameterReporter::touch (int index, bool grabbed) const
{
    // The host may offer the feature with an empty function pointer, hence two null checks.
    if (isReported (index) && touchFeature != nullptr && touchFeature->touch != nullptr)
        touchFeature->touch (touchFeature->handle, firstPort + (std::uint32_t) index, grabbed);
}

} // namespace corvane::lv2
