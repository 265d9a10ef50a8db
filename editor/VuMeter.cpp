// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "VuMeter.h"

#include "HiDpiImages.h"
#include "processor/QuellmarAudioProcessor.h"

#include <BinaryData.h>

#include <cmath>

VuMeter::VuMeter (QuellmarAudioProcessor* processorToShow, int indexToShow)
    : processor (processorToShow)
    , meterImage (HiDpiImages::load (BinaryData::vuMeterVertical_png,
                                     BinaryData::vuMeterVertical_pngSize,
                                     BinaryData::vuMeterVertical_2x_png,
                                     BinaryData::vuMeterVertical_2x_pngSize))
    , levelIndex (indexToShow)
{
    setSize (4, 35);
}

VuMeter::~VuMeter() = default;

float VuMeter::getLevel() const noexcept
{
    float level = 0.0f;

    if (levelIndex >= 0 && levelIndex < 2)
        level = processor->inputLevels[levelIndex];
    else if (levelIndex >= 2 && levelIndex < 6)
        level = processor->outputLevels[levelIndex - 2];

    // Whatever reached the meter, the sizes below must come from a fraction.
    return std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
}

VuMeter::Bar VuMeter::barFor (float level) const noexcept
{
    const int imageHeight = meterImage.isValid() ? meterImage.getHeight() : 0;

    // Both rectangles reach down to the bottom, so that the meter has no gap there whatever
    // the rounding, and take the same share of their heights.
    Bar bar;
    bar.sourceY = (int) ((float) imageHeight * (1.0f - level));
    bar.destinationY = (int) ((float) getHeight() * (1.0f - level));
    bar.isEmpty = !meterImage.isValid() || meterImage.getWidth() <= 0 || imageHeight - bar.sourceY <= 0 || getHeight() - bar.destinationY <= 0;
    return bar;
}

void VuMeter::resized()
{
    // The bar depends on the height.
    isRefreshed = false;
}

void VuMeter::refresh()
{
    const auto bar = barFor (getLevel());

    if (isRefreshed && bar == shownBar)
        return;

    shownBar = bar;
    isRefreshed = true;
    repaint();
}

void VuMeter::paint (juce::Graphics& g)
{
    const auto bar = isRefreshed ? shownBar : barFor (getLevel());

    if (bar.isEmpty)
        return;

    HiDpiImages::draw (g, meterImage, 0, bar.destinationY, getWidth(), getHeight() - bar.destinationY, 0, bar.sourceY, meterImage.getWidth(), meterImage.getHeight() - bar.sourceY, false);
}
