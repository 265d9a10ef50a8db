// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace corvane::test
{

/** A filled ellipse as measured from painted coverage: its centre and, from the second
    moments of a filled ellipse (variance = (axis / 4)²), its width and height. */
struct MeasuredEllipse
{
    double centreX = 0, centreY = 0, width = 0, height = 0;
};

/** Measures the only thing painted on a transparent image that holds a drawing at a
    magnification, in the drawing's own units with the origin at the given point of the
    drawing. A magnification of 4 or so keeps the rasteriser's error on the top and bottom rows
    of a flat ellipse small against its size. */
inline MeasuredEllipse measureEllipse (const juce::Image& image, juce::Point<float> origin, double magnification)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    double sum = 0, sumX = 0, sumY = 0, sumXX = 0, sumYY = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const double coverage = pixels.getPixelColour (x, y).getFloatAlpha();
            const double px = (x + 0.5) / magnification - origin.x;
            const double py = (y + 0.5) / magnification - origin.y;
            sum += coverage;
            sumX += coverage * px;
            sumY += coverage * py;
            sumXX += coverage * px * px;
            sumYY += coverage * py * py;
        }
    }

    MeasuredEllipse e;

    if (sum <= 0)
        return e;

    e.centreX = sumX / sum;
    e.centreY = sumY / sum;

    // Sampling coverage at pixel centres loses each pixel's own spread of 1/12.
    const auto pixelSpread = 1.0 / (12.0 * magnification * magnification);
    e.width = 4.0 * std::sqrt (sumXX / sum - e.centreX * e.centreX + pixelSpread);
    e.height = 4.0 * std::sqrt (sumYY / sum - e.centreY * e.centreY + pixelSpread);
    return e;
}

} // namespace corvane::test
