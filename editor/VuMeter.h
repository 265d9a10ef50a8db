// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuellmarAudioProcessor;

/** One level meter: reveals as much of the gradient artwork, from the bottom, as the level
    the audio path left in the processor. Every row of the meter always shows the same row of
    the artwork, so a rising level uncovers the gradient rather than squeezing it, and red
    appears only above 0 dB.
*/
class VuMeter : public juce::Component
{
public:
    /** levelIndex 0 and 1 are the two inputs, 2 to 5 the four outputs. */
    VuMeter (QuellmarAudioProcessor* processorToShow, int levelIndex);
    ~VuMeter() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** The processor's level as a fraction 0..1 to draw; a level that is not a number reads as 0. */
    float getLevel() const noexcept;

private:
    QuellmarAudioProcessor* processor;
    juce::Image meterImage;
    int levelIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VuMeter)
};
