// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <tuple>

class QuellmarAudioProcessor;

/** The unwrapped map of the source direction: azimuth from -180° at the left edge through the
    front in the middle to +180° at the right, elevation from +90° at the top to -90° at the
    bottom. Clicking or dragging sets Azimuth and Elevation together; the pad draws a cross at
    the direction and the two dots of the stereo pair around it, over the editor's background.
*/
class Pad : public juce::Component
{
public:
    explicit Pad (QuellmarAudioProcessor& processorToDrive);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Shows the source as the processor has it (normalised values). */
    void updateSource (float azimuth, float elevation, float distance, float width, const juce::Colour& colour);

    float getPadX() const noexcept { return padX; }
    float getPadY() const noexcept { return padY; }
    juce::Colour getDotColour() const noexcept { return dotColour; }
    juce::Colour getMarkerColour() const noexcept { return markerColour; }

private:
    /** Where the cross and the two dots are drawn, in the pad's pixels. */
    struct Shape
    {
        float x, y, dotSize, rightDotX, leftDotX;
    };

    /** Everything that decides the drawing; two equal looks draw the same pixels. */
    using Look = std::tuple<float, float, float, float, juce::uint32, juce::uint32>;

    Shape getShape() const noexcept;
    Look getLook() const noexcept;
    juce::RectangleList<int> getDrawnArea() const;

    /** Repaints the old and the new drawing, if the look has changed. */
    void repaintChange (const Look& lookBefore, const juce::RectangleList<int>& areaBefore);

    void dragSourceTo (const juce::MouseEvent& event);

    float distance = 0.25f;
    float width = 0.0f;
    float padX = 0.5f;
    float padY = 0.5f;
    juce::Colour dotColour { 0xff0b72f2 };
    juce::Colour markerColour { 0x00000000 }; // invisible until the first refresh
    QuellmarAudioProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pad)
};
