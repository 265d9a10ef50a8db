// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <tuple>

class QuellmarAudioProcessor;

/** The top view of the source: the listener at the centre facing up, the angle around the
    centre the azimuth (front up, +90° right) and the distance from it the distance (4 m at
    0.92 of the half-size). Clicking or dragging sets Azimuth and Distance together; elevation
    only changes how the pad draws the pair, which it pulls towards the centre as the source
    rises or sinks.
*/
class PadDist : public juce::Component
{
public:
    explicit PadDist (QuellmarAudioProcessor& processorToDrive);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Shows the source as the processor has it (normalised values). */
    void updateSource (float azimuth, float elevation, float distance, float width, const juce::Colour& colour);

    /** Normalised position (0..1 of the pad) of the marker (0) and the two dots (1, 2). */
    juce::Point<float> getPoint (int index) const noexcept { return { pointX[index], pointY[index] }; }
    juce::Colour getDotColour() const noexcept { return dotColour; }
    juce::Colour getMarkerColour() const noexcept { return markerColour; }

private:
    /** Everything that decides the drawing; two equal looks draw the same pixels. */
    using Look = std::tuple<std::array<float, 3>, std::array<float, 3>, float, juce::uint32, juce::uint32>;

    Look getLook() const noexcept;
    float getDotSize() const noexcept;
    juce::RectangleList<int> getDrawnArea() const;

    /** Repaints the old and the new drawing, if the look has changed. */
    void repaintChange (const Look& lookBefore, const juce::RectangleList<int>& areaBefore);

    void placePoints (float azimuth, float distance);
    void dragSourceTo (const juce::MouseEvent& event);

    float pointX[3] {};
    float pointY[3] {};
    float elevation = 0.5f;
    float width = 0.0f;
    juce::Colour dotColour { 0xff0b72f2 };
    juce::Colour markerColour { 0x00000000 }; // invisible until the first refresh
    QuellmarAudioProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadDist)
};
