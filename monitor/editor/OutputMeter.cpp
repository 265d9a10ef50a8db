// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/editor/OutputMeter.h"

#include "editor/HiDpiImages.h"

#include <BinaryData.h>

#include <cmath>

OutputMeter::OutputMeter()
    : meterImage (HiDpiImages::load (BinaryData::vuMeterVertical_png,
                                     BinaryData::vuMeterVertical_pngSize,
                                     BinaryData::vuMeterVertical_2x_png,
                                     BinaryData::vuMeterVertical_2x_pngSize))
{
    setInterceptsMouseClicks (false, false);
}

OutputMeter::~OutputMeter() = default;

void OutputMeter::push (float peak, double secondsSinceLastPush)
{
    float peakDb = floorDb;
    const auto magnitude = std::abs (peak);

    if (std::isinf (magnitude))
        peakDb = ceilingDb;
    else if (magnitude > 0.0f) // false for NaN too
        peakDb = juce::jlimit (floorDb, ceilingDb, 20.0f * std::log10 (magnitude));

    const auto fall = (float) juce::jmax (0.0, secondsSinceLastPush) * fallDbPerSecond;
    shownDb = juce::jmax (peakDb, shownDb - fall, floorDb);

    if (const auto barTop = barTopFor (shownDb); barTop != shownBarTop)
    {
        shownBarTop = barTop;
        repaint();
    }
}

int OutputMeter::barTopFor (float db) const noexcept
{
    const auto fraction = (db - floorDb) / (ceilingDb - floorDb);
    return juce::jlimit (0, getHeight(), juce::roundToInt ((float) getHeight() * (1.0f - fraction)));
}

void OutputMeter::paint (juce::Graphics& g)
{
    const auto barTop = barTopFor (shownDb);

    if (barTop >= getHeight() || meterImage.isNull())
        return;

    // Every meter row always shows the same artwork row: a rising level uncovers the gradient.
    const auto imageHeight = meterImage.getHeight();
    const auto sourceTop = (int) ((float) imageHeight * (float) barTop / (float) getHeight());

    HiDpiImages::draw (g, meterImage, 0, barTop, getWidth(), getHeight() - barTop, 0, sourceTop, meterImage.getWidth(), imageHeight - sourceTop);
}
