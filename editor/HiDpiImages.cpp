// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HiDpiImages.h"

namespace
{
// Pairs each embedded image with a double-size twin and picks between the two when drawing. load
// stores the twin in the image's property set under this key, twinOf reads it back, forContext
// chooses by the screen's scale, and draw converts the source rectangle to suit the choice. The
// properties belong to the shared pixel data, so copies of the Image handle find the same twin.
const juce::Identifier twinProperty ("corvaneTwin");
} // namespace

juce::Image HiDpiImages::load (const char* data, int size, const char* twinData, int twinSize)
{
    auto image = juce::ImageCache::getFromMemory (data, size);

    // The cache may have dropped and decoded the image again since the last call.
    if (auto* properties = image.getProperties(); properties != nullptr && !properties->contains (twinProperty))
    {
        const auto twin = juce::ImageCache::getFromMemory (twinData, twinSize);

        // A twin that fails to decode is not stored, so the next load tries again. The var counts
        // as a reference and keeps the twin alive as long as the 1x pixels.
        if (twin.isValid())
            properties->set (twinProperty, juce::var (twin.getPixelData()));
    }

    return image;
}

juce::Image HiDpiImages::twinOf (const juce::Image& image)
{
    if (auto* properties = image.getProperties())
        if (auto* pixels = dynamic_cast<juce::ImagePixelData*> ((*properties)[twinProperty].getObject()))
            return juce::Image (juce::ImagePixelData::Ptr (pixels));

    return {};
}

juce::Image HiDpiImages::forContext (juce::Graphics& g, const juce::Image& image)
{
    if (g.getInternalContext().getPhysicalPixelScaleFactor() > 1.0f)
        if (auto twin = twinOf (image); twin.isValid())
            return twin;

    return image;
}

void HiDpiImages::draw (juce::Graphics& g,
                        const juce::Image& image,
                        int destX,
                        int destY,
                        int destWidth,
                        int destHeight,
                        int sourceX,
                        int sourceY,
                        int sourceWidth,
                        int sourceHeight,
                        bool fillAlphaChannelWithCurrentBrush)
{
    const auto shown = forContext (g, image);

    if (shown.isNull() || image.getWidth() <= 0)
        return;

    // The twin's pixels per 1x pixel: 2 for a twin, 1 for the image itself.
    const int factor = shown.getWidth() / image.getWidth();

    // The destination keeps its units and only the source grows: frame 2 of a 70-pixel strip, at y
    // 140, is read from a 140-wide twin at y 280, 140 × 140 pixels.
    g.drawImage (shown,
                 destX,
                 destY,
                 destWidth,
                 destHeight,
                 sourceX * factor,
                 sourceY * factor,
                 sourceWidth * factor,
                 sourceHeight * factor,
                 fillAlphaChannelWithCurrentBrush);
}
