// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestHelpers.h"

#include "scene/PadMulti.h"

#include <gtest/gtest.h>

using namespace corvane::test;

// The window's translucent background can be seen only on a desktop that can show translucent
// windows (without one the framework makes it opaque): the scene window test in a real X
// server reads it back. The grid needs no desktop.
TEST (SceneColours, GridIsTheAccentAtAlpha0x7F)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ASSERT_TRUE (sceneRegistry.isEmpty());

    // On a pad 404 wide a column lies on x = 50.5 and on one 305 high a row on y = 30.5: each
    // covers a pixel whole, which then holds the line's colour unblended.
    PadMulti pad;
    pad.setSize (404, 305);
    juce::Image image (juce::Image::ARGB, 404, 305, true);
    {
        juce::Graphics g (image);
        pad.paint (g);
    }

    for (const auto& [x, y] : { std::pair (50, 10), std::pair (10, 30), std::pair (150, 152) })
    {
        const auto pixel = image.getPixelAt (x, y);
        EXPECT_EQ (pixel.getAlpha(), 0x7f) << x << ", " << y;

        // Stored premultiplied, the colour comes back within a step of rounding.
        EXPECT_NEAR (pixel.getRed(), 0x0b, 2) << x << ", " << y;
        EXPECT_NEAR (pixel.getGreen(), 0x72, 2) << x << ", " << y;
        EXPECT_NEAR (pixel.getBlue(), 0xf2, 2) << x << ", " << y;
    }

    EXPECT_EQ (image.getPixelAt (30, 60).getAlpha(), 0);
}
