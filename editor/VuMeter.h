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

    The editor's timer calls refresh on every tick: it reads the level, and the meter repaints
    only when the bar for it differs from the one on the screen, which for a steady or silent
    signal is almost never. Paints draw the bar of the last refresh, so that a paint of only
    part of the meter (a neighbour's repaint, another window uncovering it) matches the rest.
*/
class VuMeter : public juce::Component
{
public:
    /** levelIndex 0 and 1 are the two inputs, 2 to 5 the four outputs. */
    VuMeter (QuellmarAudioProcessor* processorToShow, int levelIndex);
    ~VuMeter() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Reads the processor's level and repaints the meter if its bar differs from the one shown. */
    void refresh();

    /** The processor's level as a fraction 0..1 to draw; a level that is not a number reads as 0. */
    float getLevel() const noexcept;

private:
    /** What a paint draws: the first artwork row shown and the meter row it starts at, or
        nothing at all. Two levels with the same bar give the same pixels.
    */
    struct Bar
    {
        int sourceY = 0, destinationY = 0;
        bool isEmpty = true;

        bool operator== (const Bar& other) const noexcept
        {
            return isEmpty == other.isEmpty && (isEmpty || (sourceY == other.sourceY && destinationY == other.destinationY));
        }

        bool operator!= (const Bar& other) const noexcept { return !(*this == other); }
    };

    Bar barFor (float level) const noexcept;

    QuellmarAudioProcessor* processor;
    juce::Image meterImage;
    int levelIndex;

    Bar shownBar;             // the bar of the last refresh, which paints draw
    bool isRefreshed = false; // until the first refresh, paints draw the level as it is

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VuMeter)
};
