// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestHelpers.h"

#include "editor/Pad.h"
#include "editor/PadDist.h"
#include "editor/VuMeter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane::test;

namespace
{
class EditorPads : public ::testing::Test
{
protected:
    float parameter (int index) { return processor.getParameter (index); }

    juce::Image paint (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paint (g);
        return image;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    QuellmarAudioProcessor processor;
};
} // namespace

TEST_F (EditorPads, DirectionPadMapsClicksAndDragsWithWrapAndGestures)
{
    Pad pad (processor);
    pad.setSize (400, 300);  // mouse positions are whole pixels: sizes that map them exactly
    RecordingHost host (&processor);

    struct Step
    {
        float x, y, azimuth, elevation;
    };

    const Step steps[] {
        { 200.0f, 150.0f, 0.5f, 0.5f },   // a click in the middle: the front on the horizon
        { 480.0f, 150.0f, 0.2f, 0.5f },   // past the right edge by a fifth: -108 degrees
        { -120.0f, 150.0f, 0.7f, 0.5f },  // past the left edge: +72 degrees
        { 100.0f, -50.0f, 0.25f, 1.0f },  // above the top: straight up
        { 100.0f, 500.0f, 0.25f, 0.0f },  // below the bottom: straight down
    };

    pad.mouseDown (mouseAt (pad, steps[0].x, steps[0].y));
    for (const auto& step : steps)
    {
        pad.mouseDrag (mouseAt (pad, step.x, step.y, 1, true));
        EXPECT_NEAR (parameter (QuellmarAudioProcessor::azimuthIndex), step.azimuth, 1e-6f) << step.x;
        EXPECT_NEAR (parameter (QuellmarAudioProcessor::elevationIndex), step.elevation, 1e-6f) << step.y;
        EXPECT_EQ (pad.getPadX(), parameter (QuellmarAudioProcessor::azimuthIndex));  // moved at once
    }
    pad.mouseUp (mouseAt (pad, 100.0f, 500.0f));

    ASSERT_GE (host.calls.size(), 6u);
    EXPECT_EQ (host.calls[0], (RecordingHost::Call { "begin", 0, 0 }));
    EXPECT_EQ (host.calls[1], (RecordingHost::Call { "begin", 1, 0 }));
    EXPECT_EQ (host.calls[2].what, "set");
    EXPECT_EQ (host.calls.back(), (RecordingHost::Call { "end", 1, 0 }));
    EXPECT_EQ (host.openGestures(), std::vector<int> (8, 0));

    for (const auto& call : host.calls)
        EXPECT_TRUE (call.index == 0 || call.index == 1) << "sent parameter " << call.index;
}

TEST_F (EditorPads, DirectionPadDrawsThePairWithWrapAndNearColour)
{
    Pad pad (processor);
    pad.setSize (400, 300);

    // Until the first refresh the marker is invisible and the dots are blue.
    EXPECT_EQ (pad.getMarkerColour().getAlpha(), 0);
    EXPECT_EQ (pad.getDotColour().getARGB(), 0xff0b72f2u);

    // +170 degrees at full width on the horizon: one dot wraps round to -100 degrees.
    pad.updateSource ((170.0f + 180.0f) / 360.0f, 0.5f, 0.5f, 1.0f, juce::Colour (0xff00c000));
    auto image = paint (pad);
    EXPECT_GT (image.getPixelAt ((int) std::round (0.2222f * 400.0f), 150).getGreen(), 150);
    EXPECT_GT (image.getPixelAt ((int) std::round (0.7222f * 400.0f), 150).getGreen(), 150);
    EXPECT_EQ (image.getPixelAt (200, 150).getAlpha(), 0);

    // Closer than 1 m: red dots of about 19.7 pixels; the marker keeps the instance's colour.
    pad.updateSource (0.5f, 0.5f, 0.2f, 0.0f, juce::Colour (0xff00c000));
    EXPECT_EQ (pad.getDotColour().getARGB(), SceneSource::nearColour);
    EXPECT_EQ (pad.getMarkerColour().getARGB(), 0xff00c000u);
    image = paint (pad);
    EXPECT_GT (image.getPixelAt (200 + 8, 150 + 2).getRed(), 200);
    EXPECT_EQ (image.getPixelAt (200 + 11, 150 + 6).getAlpha(), 0);

    // On the top edge both dots sit on the marker whatever the width.
    pad.updateSource (0.5f, 1.0f, 0.5f, 1.0f, juce::Colour (0xff00c000));
    image = paint (pad);
    EXPECT_GT (image.getPixelAt (204, 3).getGreen(), 150);
    EXPECT_EQ (image.getPixelAt (100, 3).getAlpha(), 0);
}

TEST_F (EditorPads, DistancePadMapsThePositionToAzimuthAndDistance)
{
    PadDist pad (processor);
    pad.setSize (400, 400);  // mouse positions are whole pixels: a size that maps them exactly

    struct Case
    {
        float u, v, azimuth, distance;
    };

    const Case cases[] {
        { 0.5f, 0.5f, 0.75f, 0.0f },   // the very centre: atan2 (0, 0) is 0, which is +90 degrees
        { 0.5f, 0.04f, 0.5f, 1.0f },   // straight ahead at the 4 m radius
        { 0.5f, 0.3f, 0.5f, 0.4f / 0.92f },
        { 0.5f, 0.9f, 1.0f, 0.8f / 0.92f },  // straight behind is +180, not -180
        { 0.96f, 0.5f, 0.75f, 1.0f },  // right: +90
        { 0.0f, 0.0f, 0.375f, 1.0f },  // a corner lies beyond 4 m
        { -3.0f, 0.5f, 0.25f, 1.0f },  // outside the pad: clamped to its edge
    };

    for (const auto& c : cases)
    {
        RecordingHost host (&processor);
        const auto x = c.u * 400.0f, y = c.v * 400.0f;
        pad.mouseDown (mouseAt (pad, x, y));
        pad.mouseUp (mouseAt (pad, x, y));

        EXPECT_NEAR (parameter (QuellmarAudioProcessor::azimuthIndex), c.azimuth, 2e-3f) << c.u << ", " << c.v;
        EXPECT_NEAR (parameter (QuellmarAudioProcessor::distanceIndex), c.distance, 3e-3f) << c.u << ", " << c.v;

        // Azimuth and Distance only, each inside its own gesture.
        const std::vector<RecordingHost::Call> expectedOrder { { "begin", 0, 0 }, { "begin", 2, 0 } };
        ASSERT_GE (host.calls.size(), 6u);
        EXPECT_EQ (std::vector<RecordingHost::Call> (host.calls.begin(), host.calls.begin() + 2), expectedOrder);
        EXPECT_EQ (host.calls[2].index, 0);
        EXPECT_EQ (host.calls[3].index, 2);
        EXPECT_EQ (host.openGestures(), std::vector<int> (8, 0));
    }
}

TEST_F (EditorPads, DistancePadKeepsElevationAndWidthWhileDragging)
{
    processor.setParameter (QuellmarAudioProcessor::elevationIndex, 1.0f);
    processor.setParameter (QuellmarAudioProcessor::widthIndex, 0.7f);
    PadDist pad (processor);
    pad.setSize (375, 375);

    pad.updateSource (0.5f, 1.0f, 0.5f, 0.7f, juce::Colour (0xff0b72f2));
    // Straight up: both dots on the centre, the marker out at the distance.
    EXPECT_NEAR (pad.getPoint (1).x, 0.5f, 1e-6f);
    EXPECT_NEAR (pad.getPoint (2).y, 0.5f, 1e-6f);
    EXPECT_NEAR (pad.getPoint (0).y, (1.0f - 0.92f * 0.5f) * 0.5f, 1e-6f);

    pad.mouseDown (mouseAt (pad, 300.0f, 100.0f));
    pad.mouseDrag (mouseAt (pad, 320.0f, 300.0f, 1, true));
    pad.mouseUp (mouseAt (pad, 320.0f, 300.0f));

    EXPECT_EQ (parameter (QuellmarAudioProcessor::elevationIndex), 1.0f);
    EXPECT_EQ (parameter (QuellmarAudioProcessor::widthIndex), 0.7f);
    EXPECT_NEAR (pad.getPoint (1).x, 0.5f, 1e-6f);  // still straight up after the drag

    // On the horizon at width 0 the two dots coincide; closer than 1 m they turn red.
    pad.updateSource (0.3f, 0.5f, 0.2f, 0.0f, juce::Colour (0xff0b72f2));
    EXPECT_EQ (pad.getPoint (1), pad.getPoint (2));
    EXPECT_EQ (pad.getDotColour().getARGB(), SceneSource::nearColour);
    EXPECT_EQ (pad.getMarkerColour().getARGB(), 0xff0b72f2u);
}

TEST_F (EditorPads, PadsWithoutAnAreaIgnoreTheMouse)
{
    Pad pad (processor);
    PadDist padDist (processor);

    for (auto size : { juce::Point<int> (0, 300), juce::Point<int> (300, 0) })
    {
        pad.setSize (size.x, size.y);
        padDist.setSize (size.x, size.y);

        for (juce::Component* component : { (juce::Component*) &pad, (juce::Component*) &padDist })
        {
            component->mouseDown (mouseAt (*component, 10.0f, 10.0f));
            component->mouseDrag (mouseAt (*component, 20.0f, 20.0f, 1, true));
            component->mouseUp (mouseAt (*component, 20.0f, 20.0f));
        }
    }

    EXPECT_EQ (parameter (QuellmarAudioProcessor::azimuthIndex), 0.5f);
    EXPECT_EQ (parameter (QuellmarAudioProcessor::distanceIndex), 0.25f);
}

TEST_F (EditorPads, MeterRowsAlwaysShowTheSameRowsOfTheArtwork)
{
    VuMeter meter (&processor, 2);
    EXPECT_EQ (meter.getBounds(), juce::Rectangle<int> (0, 0, 4, 35));
    meter.setSize (3, 320);

    struct Case
    {
        float level;
        int firstDrawnRow;  // -1: nothing drawn
    };

    const Case cases[] {
        { 0.0f, -1 },
        { 60.0f / 70.0f, 45 },  // 0 dB: the bar starts 45 pixels below the top
        { 59.0f / 70.0f, 50 },  // just below 0 dB: no red
        { 1.0f, 0 },
        { 1.5f, 0 },            // beyond the ceiling: clamped
        { -0.2f, -1 },
        { std::numeric_limits<float>::quiet_NaN(), -1 },
        { std::numeric_limits<float>::infinity(), -1 },
    };

    for (const auto& c : cases)
    {
        processor.outputLevels[0] = c.level;
        const auto image = paint (meter);

        int firstDrawn = -1;
        for (int y = 0; y < 320 && firstDrawn < 0; ++y)
            if (image.getPixelAt (1, y).getAlpha() > 0)
                firstDrawn = y;

        EXPECT_NEAR (firstDrawn, c.firstDrawnRow, 1) << c.level;

        if (firstDrawn >= 0)
        {
            const auto top = image.getPixelAt (1, firstDrawn + 1);
            const bool red = top.getRed() > 200 && top.getGreen() < 60;
            if (c.level > 60.0f / 70.0f || c.level < 60.0f / 70.0f)
                EXPECT_EQ (red, c.level > 60.0f / 70.0f) << c.level;
            EXPECT_GT (image.getPixelAt (1, 319).getGreen(), 200);  // the bottom is always green
        }
    }
}
