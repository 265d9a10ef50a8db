// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

struct SceneSource;

/** What the scene pad shows of each source: everything that decides how it is drawn, and the
    rows the drawing covers. Told what the registry holds now, it finds the sources that look
    different (moved, recoloured, picked or let go, shown or hidden, added or gone), so that the
    pad repaints only the rows of their old and new drawings (see paddrawing::repaintRows); the
    rest of the picture stays as it is.
*/
class ShownSources
{
public:
    /** Takes the records (in registry order) as what the pad now shows, and adds to `changed`
        the rows of the old and new drawing of every source that looks different; all of the pad
        when its size has changed. With labels, each source's label (see SourceLabel) counts as
        part of its drawing.
    */
    void update (const std::vector<SceneSource>& records, juce::uint64 pickedSerial, int padWidth, int padHeight, juce::RectangleList<int>& changed, bool withLabels = false);

private:
    struct Look
    {
        juce::uint64 serial = 0;
        bool isVisible = false;
        bool isPicked = false;
        bool isElsewhere = false;
        float padX = 0.0f, padY = 0.0f, distance = 0.0f, width = 0.0f;
        juce::uint32 dotColour = 0, markerColour = 0;
        std::array<juce::Rectangle<int>, 3> areas;
        juce::String label; // empty without labels
        juce::Rectangle<int> labelArea;

        bool looksLike (const Look& other) const noexcept;
    };

    static Look lookOf (const SceneSource& source, int position, juce::uint64 pickedSerial, int padWidth, int padHeight, bool withLabels);

    std::vector<Look> shown, next;
    int shownWidth = 0, shownHeight = 0;
};
