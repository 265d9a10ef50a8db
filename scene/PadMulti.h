// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MachineScene.h"
#include "ShownSources.h"
#include "processor/SceneSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The scene window's map of every instance's source: azimuth across, elevation up, each in
    its colour, with the two dots of the stereo pair around it.

    Any source can be picked up with the mouse: a drag moves it (through the owner's host
    automation path, inside one gesture per parameter) and a double-click sends it back to the
    front. The pad keeps no copy of the scene between events; it reads the registry each time.
    The picked source is held by its record's serial, which painting and the mouse handlers
    share, so that what is drawn as picked is what a press moves, and an instance that goes
    away can never hand its selection to another.

    Where a listener faces (a Corvane Monitor's head, in any process), a line marks its azimuth
    and the half of the pad behind it is shaded; without a listener neither is drawn.

    A right-click opens the scene's menu instead; the hovered source's tooltip names its
    object number for remote control.

    With a hundred instances all moving, the scene is repainted many times a second, so a change
    repaints only the rows of the sources that look different, and a paint draws only the
    sources that reach into the area being painted, each in as few fills as give its pixels.
*/
class PadMulti : public juce::Component, public juce::TooltipClient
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
    void resized() override;

    /** After the scene changed: picks again under a resting pointer, lets a selection go once
        its instance has gone, and repaints what now looks different.
    */
    void sceneChanged();

    /** Position in the registry of the source under the pointer, or -1. */
    int getHoveredIndex() const;

    /** "Object n ..." for the source under the pointer: its number for remote control, and its
        track's name where the host gives one. */
    juce::String getTooltip() override;

    /** Writes each source's track name (or object number) beside it, for every scene window of
        the process from now on; as "Show track names" in the right-click menu does. */
    void setShowsTrackNames (bool shows);

    /** Called when the user picks "Remote control (OSC)..." from the right-click menu. */
    std::function<void()> onRemoteControlRequested;

    /** Where the right-click menu opens for a click at a pad position: its top left corner at
        the click (or its bottom left, where there is no room below), at any display scale. */
    juce::PopupMenu::Options menuOptionsAt (juce::Point<int> click) const;

private:
    /** The serial of the source nearest to a pad position, within reach, or 0. */
    juce::uint64 findSourceAt (juce::Point<int> position);

    void pickSourceAt (juce::Point<int> position);
    bool refusesMoves (juce::uint64 serial);
    void dragSourceTo (const juce::MouseEvent& event);
    void beginGestures();
    void endGestures();
    void showMenu (juce::Point<int> click);
    void paintLabel (juce::Graphics& g, const SceneSource& source, int position);
    void paintBackHalf (juce::Graphics& g, const MachineScene::Listener& listener);
    void paintFacing (juce::Graphics& g, const MachineScene::Listener& listener);

    static constexpr int showTrackNamesItem = 2; // in the right-click menu

    /** Copies every source the pad shows: this process's, then the other processes'; and the
        listeners. */
    void copyScene();
    bool isInScene (juce::uint64 serial) const;

    /** The source's number for remote control: its place in the computer's scene. */
    int objectNumberOf (juce::uint64 serial);

    /** Repaints the rows of the sources that look different from when this last ran. */
    void repaintWhatChanged();

    juce::uint64 hoveredSerial = 0;
    bool pressOpensMenu = false;                            // a right-click: no drag, no gesture
    bool dragging = false;                                  // a press on a source this window may move
    float lastDragAzimuth = 0.5f, lastDragElevation = 0.5f; // where a drag of another process's source is

    // Kept between calls, so that neither painting nor tracking changes allocates each time.
    std::vector<SceneSource> records;
    std::vector<size_t> order; // of the records in the computer's scene
    std::vector<MachineScene::Listener> listeners, shownListeners;
    ShownSources shownSources;
    juce::RectangleList<int> changedArea;
    juce::Path scratchPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadMulti)
};
