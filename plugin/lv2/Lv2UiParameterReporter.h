// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuellmarAudioProcessor;

#include <lv2/ui/ui.h>

#include <cstdint>

namespace corvane::lv2
{

/** Tells an LV2 host about the parameter changes made in the GUI, while a UI exists.

    The editor, the scene window and the panels change parameters through the processor's
    notifying calls. For LV2 the host learns of a control port's new value only from the UI,
    so this listener writes each notified change to the parameter's port (float protocol) and
    passes gestures on through the host's ui:touch feature when it offers one. Only calls on
    the message thread are reported: changes made on other threads come from the host.

    While a reporter exists, the scene window and remote control may move the instance's
    parameters, since the host then learns of their changes too.
*/
class UiParameterReporter final : private juce::AudioProcessorListener
{
public:
    UiParameterReporter (QuellmarAudioProcessor& processor,
                         std::uint32_t firstParameterPort,
                         LV2UI_Write_Function write,
                         LV2UI_Controller controller,
                         const LV2UI_Touch* touch);
    ~UiParameterReporter() override;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    bool isReported (int index) const noexcept;
    void touch (int index, bool grabbed) const;

    QuellmarAudioProcessor& processor;
    const std::uint32_t firstPort;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touchFeature;

    JUCE_DECLARE_NON_COPYABLE (UiParameterReporter)
};

} // namespace corvane::lv2
