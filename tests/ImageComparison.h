// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <utility>

namespace corvane::test
{

/** Sum of the absolute differences of the premultiplied channels of two images of the same
    size: 0 when they are identical. */
inline double difference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pixelsA (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixelsB (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = pixelsA.getPixelColour (x, y).getPixelARGB();
            const auto pb = pixelsB.getPixelColour (x, y).getPixelARGB();
            sum += std::abs ((int) pa.getAlpha() - (int) pb.getAlpha()) + std::abs ((int) pa.getRed() - (int) pb.getRed()) + std::abs ((int) pa.getGreen() - (int) pb.getGreen()) + std::abs ((int) pa.getBlue() - (int) pb.getBlue());
        }
    }

    return sum;
}

/** How far apart two images of the same size look: the mean absolute difference of their
    premultiplied channels, 0 to 255. */
inline double meanDifference (const juce::Image& a, const juce::Image& b)
{
    return difference (a, b) / (4.0 * a.getWidth() * a.getHeight());
}

/** An image at half its size, each pixel the mean of a 2 x 2 block. */
inline juce::Image halved (const juce::Image& image)
{
    juce::Image half (juce::Image::ARGB, image.getWidth() / 2, image.getHeight() / 2, true);
    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (half, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < half.getHeight(); ++y)
    {
        for (int x = 0; x < half.getWidth(); ++x)
        {
            int sum[4] = {};

            for (const auto& [dx, dy] : { std::pair (0, 0), std::pair (1, 0), std::pair (0, 1), std::pair (1, 1) })
            {
                const auto p = source.getPixelColour (2 * x + dx, 2 * y + dy).getPixelARGB();
                sum[0] += p.getAlpha();
                sum[1] += p.getRed();
                sum[2] += p.getGreen();
                sum[3] += p.getBlue();
            }

            juce::PixelARGB mean ((juce::uint8) ((sum[0] + 2) / 4), (juce::uint8) ((sum[1] + 2) / 4), (juce::uint8) ((sum[2] + 2) / 4), (juce::uint8) ((sum[3] + 2) / 4));
            mean.unpremultiply();
            target.setPixelColour (x, y, juce::Colour (mean));
        }
    }

    return half;
}

/** A transparent image of a component's size at a scale, and a context on it that draws in
    the component's units: at scale 2, as on a screen at 200 % display scaling. */
template<typename Painter>
juce::Image paintAtScale (int width, int height, float scale, Painter&& paint)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

} // namespace corvane::test
