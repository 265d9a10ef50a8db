// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/QuellmarAudioProcessor.h"

struct SceneSource;

/** The scene window's map of every instance's source: azimuth across, elevation up, each in
    its colour, with the two dots of the stereo pair around it.

    Any source can be picked up with the mouse: a drag moves it (through the owner's host
    automation path, inside one gesture per parameter) and a double-click sends it back to the
    front. The pad keeps no copy of the scene; it reads the registry by position.
*/
class PadMulti : public juce::Component
{
public:
    PadMulti();

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Position in the registry of the source under the pointer, or -1. */
    int getHoveredIndex() const noexcept { return hoveredIndex; }

private:
    /** The record picked by the last move, found again if the registry has shifted since,
        or null once its instance has gone.
    */
    SceneSource* findHoveredSource();

    void dragSourceTo (const juce::MouseEvent& event);

    int hoveredIndex = -1;

    // Positions shift when an instance is removed; the owner tells which record was picked,
    // and turns null when that instance is deleted.
    juce::WeakReference<QuellmarAudioProcessor> hoveredOwner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadMulti)
};
