// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/editor/HeadView.h"

#include "editor/HiDpiImages.h"

#include <BinaryData.h>

#include <cmath>

HeadView::HeadView()
    : headImage (HiDpiImages::load (BinaryData::monitor_head_png,
                                    BinaryData::monitor_head_pngSize,
                                    BinaryData::monitor_head_2x_png,
                                    BinaryData::monitor_head_2x_pngSize))
{
    setInterceptsMouseClicks (false, false);
}

HeadView::~HeadView() = default;

void HeadView::setYaw (float degrees)
{
    if (!std::isfinite (degrees) || degrees == yawDegrees)
        return;

    yawDegrees = degrees;
    repaint();
}

void HeadView::paint (juce::Graphics& g)
{
    const auto shown = HiDpiImages::forContext (g, headImage);

    if (shown.isNull() || headImage.getWidth() <= 0)
        return;

    // The twin is drawn at half its size, so that both images cover the same editor pixels.
    const auto toEditorPixels = (float) headImage.getWidth() / (float) shown.getWidth();

    // Screen angles grow clockwise; the head turns the other way for a positive yaw.
    const auto transform = juce::AffineTransform::translation (-0.5f * (float) shown.getWidth(), -0.5f * (float) shown.getHeight())
                               .scaled (toEditorPixels)
                               .rotated (-juce::degreesToRadians (yawDegrees))
                               .translated (0.5f * (float) getWidth(), 0.5f * (float) getHeight());

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (shown, transform);
}
