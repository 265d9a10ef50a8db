// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Every embedded image comes in two sizes: the 1x image, whose pixels are the editor's, and a
    twin of twice its width and height drawn by the same artwork program. On a screen with more
    than one physical pixel per editor pixel (HiDPI, 150 % or 200 % display scaling) the twin is
    drawn in its place, so the editor stays sharp; at 1x the drawing is exactly what the 1x
    image alone gives.

    The twin travels with the 1x image (in the image's properties), so code that receives only
    the 1x image, such as an ImageButton's look-and-feel, can still find it.
*/
class HiDpiImages
{
public:
    /** The 1x image, from the framework's image cache, with its twin attached. */
    static juce::Image load (const char* data, int size, const char* twinData, int twinSize);

    /** The twin attached to an image, or a null image. */
    static juce::Image twinOf (const juce::Image& image);

    /** The image to draw in a context: the twin when the context has more than one physical
        pixel per unit and the image has a twin, else the image itself. */
    static juce::Image forContext (juce::Graphics& g, const juce::Image& image);

    /** Graphics::drawImage, with the source rectangle given in the 1x image's pixels. */
    static void draw (juce::Graphics& g,
                      const juce::Image& image,
                      int destX,
                      int destY,
                      int destWidth,
                      int destHeight,
                      int sourceX,
                      int sourceY,
                      int sourceWidth,
                      int sourceHeight,
                      bool fillAlphaChannelWithCurrentBrush = false);

private:
    HiDpiImages() = delete;
};
