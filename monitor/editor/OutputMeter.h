// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One output channel's level meter in Corvane's look: the meter's gradient artwork revealed
    from the bottom, +10 dB at the top and -60 dB at the bottom, so red shows only above 0 dB.

    The editor's timer feeds it the channel's peak since the last tick. A louder peak shows at
    once; after it the bar falls at a steady rate, so short peaks stay readable. It repaints
    only when the bar moves by a pixel.
*/
class OutputMeter : public juce::Component
{
public:
    static constexpr float floorDb = -60.0f, ceilingDb = 10.0f;

    /** How fast the bar falls after a peak. */
    static constexpr float fallDbPerSecond = 24.0f;

    OutputMeter();
    ~OutputMeter() override;

    /** Takes the largest sample of the last interval (linear, any sign). A peak that is not a
        number counts as silence, an infinite one as the ceiling. */
    void push (float peak, double secondsSinceLastPush);

    /** The level the bar shows, floorDb to ceilingDb. */
    float getShownDb() const noexcept { return shownDb; }

    void paint (juce::Graphics& g) override;

private:
    /** The first meter row the bar covers: getHeight() for an empty meter. */
    int barTopFor (float db) const noexcept;

    juce::Image meterImage;
    float shownDb = floorDb;
    int shownBarTop = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputMeter)
};
