// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ShownSources.h"

#include "SourceLabel.h"
#include "SourceShape.h"
#include "processor/SceneSource.h"

bool ShownSources::Look::looksLike (const Look& other) const noexcept
{
    if (isVisible != other.isVisible)
        return false;

    // A hidden source draws nothing, however it moves.
    return !isVisible || (isPicked == other.isPicked && isElsewhere == other.isElsewhere && padX == other.padX && padY == other.padY && distance == other.distance && width == other.width && dotColour == other.dotColour && markerColour == other.markerColour && label == other.label);
}

ShownSources::Look ShownSources::lookOf (const SceneSource& source, int position, juce::uint64 pickedSerial, int padWidth, int padHeight, bool withLabels)
{
    Look look;
    look.serial = source.serial;
    look.isVisible = source.isVisible;
    look.isPicked = source.serial == pickedSerial;
    look.isElsewhere = source.isElsewhere();
    look.padX = source.padX;
    look.padY = source.padY;
    look.distance = source.distance;
    look.width = source.width;
    look.dotColour = source.dotColour.getARGB();
    look.markerColour = source.markerColour.getARGB();

    if (look.isVisible)
        look.areas = SourceShape (source, (float) padWidth, (float) padHeight, look.isPicked).getAreas();

    if (look.isVisible && withLabels)
    {
        const SourceLabel label (source, position, (float) padWidth, (float) padHeight);
        look.label = label.getText();
        look.labelArea = label.getBounds();
    }

    return look;
}

void ShownSources::update (const std::vector<SceneSource>& records, juce::uint64 pickedSerial, int padWidth, int padHeight, juce::RectangleList<int>& changed, bool withLabels)
{
    next.clear();

    for (size_t i = 0; i < records.size(); ++i)
        next.push_back (lookOf (records[i], (int) i, pickedSerial, padWidth, padHeight, withLabels));

    auto addRowsOf = [&] (const Look& look)
    {
        if (look.isVisible)
        {
            for (const auto& area : look.areas)
                changed.add ({ 0, area.getY(), padWidth, area.getHeight() });

            if (look.label.isNotEmpty())
                changed.add ({ 0, look.labelArea.getY(), padWidth, look.labelArea.getHeight() });
        }
    };

    if (padWidth != shownWidth || padHeight != shownHeight)
    {
        // A new size moves everything.
        changed.add ({ 0, 0, padWidth, padHeight });
    }
    else
    {
        // Serials grow in registry order, and removals keep the order: both lists are sorted.
        size_t i = 0, j = 0;

        while (i < shown.size() || j < next.size())
        {
            if (j == next.size() || (i < shown.size() && shown[i].serial < next[j].serial))
            {
                addRowsOf (shown[i++]);
            }
            else if (i == shown.size() || next[j].serial < shown[i].serial)
            {
                addRowsOf (next[j++]);
            }
            else
            {
                if (!shown[i].looksLike (next[j]))
                {
                    addRowsOf (shown[i]);
                    addRowsOf (next[j]);
                }

                ++i;
                ++j;
            }
        }
    }

    shownWidth = padWidth;
    shownHeight = padHeight;
    std::swap (shown, next);
}
