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

void VuMeter::paint (juce::Graphics& g)
{
    const float level = getLevel();
    const int imageWidth = meterImage.isValid() ? meterImage.getWidth() : 0;
    const int imageHeight = meterImage.isValid() ? meterImage.getHeight() : 0;
    const auto height = (float) getHeight();

    // Both rectangles reach down to the bottom, so that the meter has no gap there whatever
    // the rounding, and take the same share of their heights.
    const int sourceY = (int) ((float) imageHeight * (1.0f - level));
    const int sourceHeight = imageHeight - sourceY;
    const int destinationY = (int) (height * (1.0f - level));
    const int destinationHeight = getHeight() - destinationY;

    if (imageWidth <= 0 || sourceHeight <= 0 || destinationHeight <= 0)
        return;

    HiDpiImages::draw (g, meterImage, 0, destinationY, getWidth(), destinationHeight, 0, sourceY, imageWidth, sourceHeight, false);
}
