// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestHelpers.h"

#include "scene/PadMulti.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
constexpr juce::uint32 blue = 0xff0b72f2;

/** A 400 x 300 scene pad over whatever instances the test makes. */
class PadMultiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (sceneRegistry.isEmpty());
        pad.setSize (400, 300);
    }

    QuellmarAudioProcessor& addInstance (float azimuth, float elevation, float distance = 0.25f, float width = 0.0f, juce::uint32 colour = blue)
    {
        auto& p = corvane::test::addPreparedInstance (instances, azimuth, elevation, distance, width, colour);
        refreshSceneSources();
        return p;
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, pad.getWidth(), pad.getHeight(), true);
        juce::Graphics g (image);
        pad.paint (g);
        return image;
    }

    static bool isColour (juce::Colour pixel, juce::uint32 argb)
    {
        const juce::Colour c (argb);
        return std::abs (pixel.getRed() - c.getRed()) < 3 && std::abs (pixel.getGreen() - c.getGreen()) < 3 && std::abs (pixel.getBlue() - c.getBlue()) < 3 && pixel.getAlpha() > 250;
    }

    void move (float x, float y) { pad.mouseMove (mouseAt (pad, x, y)); }

    juce::ScopedJuceInitialiser_GUI framework;
    std::vector<std::unique_ptr<QuellmarAudioProcessor>> instances;
    PadMulti pad;
};
} // namespace

TEST_F (PadMultiTest, GridHasAColumnEvery45DegreesAndFiveRows)
{
    const auto image = paint();

    for (int x : { 50, 100, 150, 250, 350 })
        EXPECT_GT (image.getPixelAt (x, 20).getAlpha(), 60) << x;

    for (int y : { 30, 90, 150, 210, 270 })
        EXPECT_GT (image.getPixelAt (20, y).getAlpha(), 60) << y;

    EXPECT_EQ (image.getPixelAt (75, 60).getAlpha(), 0); // between lines: see-through
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0);
}

TEST_F (PadMultiTest, FreshInstanceDrawsCrossAndTwoCoincidentDots)
{
    addInstance (0.5f, 0.5f);
    const auto image = paint();

    // Dots of about 19.7 pixels over the centre; the cross arms reach 12 pixels out.
    EXPECT_TRUE (isColour (image.getPixelAt (200, 150), blue));
    EXPECT_TRUE (isColour (image.getPixelAt (208, 150), blue));
    EXPECT_TRUE (isColour (image.getPixelAt (211, 150), blue)); // the arm, beyond the dot
    EXPECT_TRUE (isColour (image.getPixelAt (200, 140), blue)); // the upper arm
    EXPECT_EQ (image.getPixelAt (215, 145).getAlpha(), 0);      // clear of grid, cross and dots
    EXPECT_EQ (image.getPixelAt (205, 162).getAlpha(), 0);
}

TEST_F (PadMultiTest, DotsSpreadWithWidthAndWrapAround)
{
    struct Case
    {
        float azimuth, elevation, width;
        int rightDotX, leftDotX, y;
    };

    const Case cases[] {
        { 0.5f, 0.5f, 1.0f, 300, 100, 150 }, // a quarter of the pad each way on the horizon
        { 0.9f, 0.5f, 1.0f, 60, 260, 150 },  // the right dot wraps round to the left edge
        { 0.5f, 1.0f, 1.0f, 200, 200, 0 },   // no spread at the top edge
    };

    for (const auto& c : cases)
    {
        instances.clear();
        addInstance (c.azimuth, c.elevation, 0.5f, c.width, 0xff00c000);
        const auto image = paint();
        EXPECT_TRUE (isColour (image.getPixelAt (c.rightDotX, juce::jmax (c.y, 2)), 0xff00c000)) << c.azimuth;
        EXPECT_TRUE (isColour (image.getPixelAt (c.leftDotX, juce::jmax (c.y, 2)), 0xff00c000)) << c.azimuth;
    }
}

TEST_F (PadMultiTest, SourceAtTheBackIsDrawnAndPickedAtBothEdges)
{
    // Azimuth 0 and 1 are both straight behind: the same picture, the halves that one edge cuts
    // coming in at the other, mirror images of each other (as the grid is) but for the
    // rasteriser's smoothing of edges.
    for (const float azimuth : { 0.0f, 1.0f })
    {
        instances.clear();
        addInstance (azimuth, 0.5f);
        const auto image = paint();

        for (const int x : { 5, 10 }) // in the dot, on the arm beyond it
        {
            EXPECT_TRUE (isColour (image.getPixelAt (x, 150), blue)) << azimuth << " left " << x;
            EXPECT_TRUE (isColour (image.getPixelAt (399 - x, 150), blue)) << azimuth << " right " << x;
        }

        int worst = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < 30; ++x)
            {
                const auto left = image.getPixelAt (x, y), right = image.getPixelAt (399 - x, y);
                worst = juce::jmax (worst, std::abs (left.getAlpha() - right.getAlpha()), std::abs (left.getBlue() - right.getBlue()));
            }
        EXPECT_LE (worst, 8) << azimuth;

        // The pointer finds it across either edge.
        for (const float x : { 2.0f, 397.0f })
        {
            move (x, 150.0f);
            EXPECT_EQ (pad.getHoveredIndex(), 0) << azimuth << " at " << x;
        }
    }

    // A dot that the left edge cuts comes in at the right; one clear of the edges does not.
    instances.clear();
    addInstance (0.01f, 0.5f);
    EXPECT_TRUE (isColour (paint().getPixelAt (397, 145), blue));
    instances.clear();
    addInstance (0.04f, 0.5f);
    EXPECT_EQ (paint().getPixelAt (397, 145).getAlpha(), 0);
}

TEST_F (PadMultiTest, DotSizeAndColourFollowDistance)
{
    addInstance (0.25f, 0.5f, 0.1f, 0.0f, 0xff00c000); // near: red, about 19.7 px
    addInstance (0.75f, 0.5f, 1.0f, 0.0f, 0xff00c000); // 4 m: 5 px in the owner's colour
    const auto image = paint();

    EXPECT_TRUE (isColour (image.getPixelAt (100, 150), SceneSource::nearColour));
    EXPECT_TRUE (isColour (image.getPixelAt (108, 150), SceneSource::nearColour));
    EXPECT_TRUE (isColour (image.getPixelAt (300, 150), 0xff00c000));
    EXPECT_TRUE (isColour (image.getPixelAt (300, 147), 0xff00c000) == false); // the 5-pixel dot ends
}

TEST_F (PadMultiTest, HoverPicksTheNearestSourceWithinTheThreshold)
{
    addInstance (0.5f, 0.5f);

    move (220.0f, 150.0f); // squared distance 0.0025
    EXPECT_EQ (pad.getHoveredIndex(), 0);
    const auto image = paint();
    EXPECT_GT (image.getPixelAt (200, 135).getAlpha(), 40); // the 30-pixel hover circle
    EXPECT_GT (image.getPixelAt (185, 150).getAlpha(), 40);

    move (230.0f, 150.0f); // 0.005625
    EXPECT_EQ (pad.getHoveredIndex(), -1);

    // Two sources in one place: the later one wins.
    addInstance (0.5f, 0.5f);
    move (200.0f, 150.0f);
    EXPECT_EQ (pad.getHoveredIndex(), 1);

    pad.mouseExit (mouseAt (pad, 500.0f, 150.0f));
    EXPECT_EQ (pad.getHoveredIndex(), -1);
}

TEST_F (PadMultiTest, HiddenSourceIsNotDrawnButCanStillBeDragged)
{
    auto& hidden = addInstance (0.5f, 0.5f);
    hidden.widgetIsVisible = false;
    refreshSceneSources();

    EXPECT_EQ (paint().getPixelAt (205, 145).getAlpha(), 0); // inside where the dot would be

    move (200.0f, 150.0f);
    EXPECT_EQ (pad.getHoveredIndex(), 0);
    pad.mouseDown (mouseAt (pad, 200.0f, 150.0f));
    pad.mouseDrag (mouseAt (pad, 300.0f, 150.0f));
    pad.mouseUp (mouseAt (pad, 300.0f, 150.0f));
    EXPECT_FLOAT_EQ (hidden.getParameter (QuellmarAudioProcessor::azimuthIndex), 0.75f);
}

TEST_F (PadMultiTest, DragsWrapAzimuthClampElevationAndBracketGestures)
{
    auto& source = addInstance (0.5f, 0.5f);
    RecordingHost host (&source);

    struct Step
    {
        float x, y, azimuth, elevation;
    };

    const Step steps[] {
        { 200.0f, 150.0f, 0.5f, 0.5f },
        { -10.0f, 150.0f, 0.975f, 0.5f },
        { 410.0f, 150.0f, 0.025f, 0.5f },
        { 100.0f, -40.0f, 0.25f, 1.0f },
        { 100.0f, 900.0f, 0.25f, 0.0f },
    };

    move (200.0f, 150.0f);
    pad.mouseDown (mouseAt (pad, steps[0].x, steps[0].y));

    for (const auto& step : steps)
    {
        pad.mouseDrag (mouseAt (pad, step.x, step.y, 1, true));
        EXPECT_FLOAT_EQ (source.getParameter (QuellmarAudioProcessor::azimuthIndex), step.azimuth) << step.x;
        EXPECT_FLOAT_EQ (source.getParameter (QuellmarAudioProcessor::elevationIndex), step.elevation) << step.y;
    }

    pad.mouseUp (mouseAt (pad, 100.0f, 900.0f));

    ASSERT_GE (host.calls.size(), 4u);
    EXPECT_EQ (host.calls[0], (RecordingHost::Call { "begin", 0, 0 }));
    EXPECT_EQ (host.calls[1], (RecordingHost::Call { "begin", 1, 0 }));
    EXPECT_EQ (host.calls[2], (RecordingHost::Call { "set", 0, 0.5f }));
    EXPECT_EQ (host.calls[3], (RecordingHost::Call { "set", 1, 0.5f }));
    EXPECT_EQ (host.calls[host.calls.size() - 2], (RecordingHost::Call { "end", 0, 0 }));
    EXPECT_EQ (host.calls.back(), (RecordingHost::Call { "end", 1, 0 }));
    EXPECT_EQ (host.openGestures(), std::vector<int> (8, 0));
}

TEST_F (PadMultiTest, DoubleClickSendsTheSourceToTheFront)
{
    auto& source = addInstance (0.8f, 0.2f);
    RecordingHost host (&source);

    move (320.0f, 240.0f);
    pad.mouseDoubleClick (mouseAt (pad, 320.0f, 240.0f, 2));

    const std::vector<RecordingHost::Call> expected {
        { "begin", 0, 0 },
        { "begin", 1, 0 },
        { "set", 0, 0.5f },
        { "set", 1, 0.5f },
        { "end", 0, 0 },
        { "end", 1, 0 },
    };
    EXPECT_EQ (host.calls, expected);
    EXPECT_EQ (sceneRegistry.getRecord (0).padX, 0.5f);
    EXPECT_EQ (sceneRegistry.getRecord (0).padY, 0.5f);

    // Nothing under the pointer: nothing happens.
    move (10.0f, 10.0f);
    pad.mouseDoubleClick (mouseAt (pad, 10.0f, 10.0f, 2));
    pad.mouseDown (mouseAt (pad, 10.0f, 10.0f));
    EXPECT_EQ (host.calls.size(), expected.size());
}

TEST_F (PadMultiTest, InstanceDeletedWhileHoveredOrDraggedMovesNoOtherSource)
{
    addInstance (0.25f, 0.5f);
    auto& other = addInstance (0.75f, 0.5f);

    // Hovered, then deleted: the pad lets go.
    move (100.0f, 150.0f);
    ASSERT_EQ (pad.getHoveredIndex(), 0);
    instances.erase (instances.begin());
    pad.mouseDown (mouseAt (pad, 100.0f, 150.0f));
    pad.mouseDrag (mouseAt (pad, 50.0f, 50.0f, 1, true));
    pad.mouseUp (mouseAt (pad, 50.0f, 50.0f));
    paint();
    EXPECT_EQ (pad.getHoveredIndex(), -1);
    EXPECT_FLOAT_EQ (other.getParameter (QuellmarAudioProcessor::azimuthIndex), 0.75f);

    // Dragged, then deleted mid-drag.
    move (300.0f, 150.0f);
    pad.mouseDown (mouseAt (pad, 300.0f, 150.0f));
    instances.clear();
    addInstance (0.1f, 0.5f);
    auto& newcomer = *instances.back();
    pad.mouseDrag (mouseAt (pad, 20.0f, 20.0f, 1, true));
    pad.mouseUp (mouseAt (pad, 20.0f, 20.0f));
    EXPECT_FLOAT_EQ (newcomer.getParameter (QuellmarAudioProcessor::azimuthIndex), 0.1f);
}

TEST_F (PadMultiTest, DragFollowsItsInstanceWhenAnEarlierOneGoes)
{
    addInstance (0.25f, 0.5f);
    auto& dragged = addInstance (0.75f, 0.5f);
    RecordingHost host (&dragged);

    move (300.0f, 150.0f);
    pad.mouseDown (mouseAt (pad, 300.0f, 150.0f));
    instances.erase (instances.begin()); // the dragged record moves from position 1 to 0
    pad.mouseDrag (mouseAt (pad, 200.0f, 75.0f, 1, true));
    pad.mouseUp (mouseAt (pad, 200.0f, 75.0f));

    EXPECT_FLOAT_EQ (dragged.getParameter (QuellmarAudioProcessor::azimuthIndex), 0.5f);
    EXPECT_FLOAT_EQ (dragged.getParameter (QuellmarAudioProcessor::elevationIndex), 0.75f);
    EXPECT_EQ (host.openGestures(), std::vector<int> (8, 0));
}

TEST_F (PadMultiTest, PadWithoutAreaIgnoresTheMouse)
{
    auto& source = addInstance (0.5f, 0.5f);

    for (auto size : { juce::Point<int> (0, 300), juce::Point<int> (400, 0), juce::Point<int> (0, 0) })
    {
        pad.setSize (size.x, size.y);
        move (0.0f, 0.0f);
        EXPECT_EQ (pad.getHoveredIndex(), -1);
        pad.mouseDown (mouseAt (pad, 0.0f, 0.0f));
        pad.mouseDrag (mouseAt (pad, 5.0f, 5.0f, 1, true));
        pad.mouseUp (mouseAt (pad, 5.0f, 5.0f));
    }

    EXPECT_EQ (source.getParameter (QuellmarAudioProcessor::azimuthIndex), 0.5f);
}

TEST_F (PadMultiTest, APressTakesWhatIsUnderItAfterTheHoveredInstanceWasReplaced)
{
    addInstance (0.5f, 0.5f);
    move (200.0f, 150.0f);
    ASSERT_EQ (pad.getHoveredIndex(), 0);

    // The hovered instance goes and another appears in its place: nothing is drawn as hovered
    // any more, and a press picks up the newcomer that lies under the pointer.
    instances.clear();
    auto& newcomer = addInstance (0.5f, 0.5f);
    EXPECT_EQ (pad.getHoveredIndex(), -1);
    RecordingHost host (&newcomer);

    pad.mouseDown (mouseAt (pad, 200.0f, 150.0f));
    EXPECT_EQ (pad.getHoveredIndex(), 0);
    pad.mouseDrag (mouseAt (pad, 300.0f, 150.0f, 1, true));
    pad.mouseUp (mouseAt (pad, 300.0f, 150.0f));

    EXPECT_FLOAT_EQ (newcomer.getParameter (QuellmarAudioProcessor::azimuthIndex), 0.75f);
    EXPECT_EQ (host.openGestures(), std::vector<int> (8, 0));
}

TEST_F (PadMultiTest, InstancesTheHostHasNotPreparedAreDrawnButNotDriven)
{
    auto& source = addInstance (0.5f, 0.5f);
    RecordingHost host (&source);

    // Released by the host (as before it takes an instance apart): the scene lets go of it.
    source.releaseResources();
    move (200.0f, 150.0f);
    pad.mouseDown (mouseAt (pad, 200.0f, 150.0f));
    pad.mouseDrag (mouseAt (pad, 100.0f, 150.0f, 1, true));
    pad.mouseUp (mouseAt (pad, 100.0f, 150.0f));
    pad.mouseDoubleClick (mouseAt (pad, 100.0f, 150.0f, 2));

    EXPECT_TRUE (host.calls.empty());
    EXPECT_EQ (source.getParameter (QuellmarAudioProcessor::azimuthIndex), 0.5f);
    EXPECT_EQ (sceneRegistry.getRecord (0).padX, 0.5f);

    // Prepared again: driven again.
    source.prepareToPlay (48000.0, 512);
    refreshSceneSources();
    move (200.0f, 150.0f);
    pad.mouseDown (mouseAt (pad, 200.0f, 150.0f));
    pad.mouseDrag (mouseAt (pad, 100.0f, 150.0f, 1, true));
    pad.mouseUp (mouseAt (pad, 100.0f, 150.0f));
    EXPECT_FLOAT_EQ (source.getParameter (QuellmarAudioProcessor::azimuthIndex), 0.25f);
}

TEST_F (PadMultiTest, AHostThatKeepsTheParametersIsLeftAloneUntilTheInstanceHasAWindow)
{
    auto& source = addInstance (0.5f, 0.5f);
    RecordingHost host (&source);
    source.setHostKeepsParameters (true);

    const auto dragAndDoubleClick = [this]
    {
        move (200.0f, 150.0f);
        pad.mouseDown (mouseAt (pad, 200.0f, 150.0f));
        pad.mouseDrag (mouseAt (pad, 100.0f, 150.0f, 1, true));
        pad.mouseUp (mouseAt (pad, 100.0f, 150.0f));
        move (100.0f, 150.0f);
        pad.mouseDoubleClick (mouseAt (pad, 100.0f, 150.0f, 2));
    };

    // No window could tell the host: nothing moves, and the tooltip says why.
    dragAndDoubleClick();
    EXPECT_TRUE (host.calls.empty());
    EXPECT_EQ (source.getParameter (QuellmarAudioProcessor::azimuthIndex), 0.5f);
    EXPECT_EQ (sceneRegistry.getRecord (0).padX, 0.5f);
    move (200.0f, 150.0f);
    EXPECT_TRUE (pad.getTooltip().contains ("open its window")) << pad.getTooltip();

    // With a window that writes to the host's ports, the scene drives it as any other.
    source.addHostParameterWriter();
    EXPECT_FALSE (pad.getTooltip().contains ("open its window"));
    dragAndDoubleClick();
    EXPECT_FALSE (host.calls.empty());
    EXPECT_EQ (source.getParameter (QuellmarAudioProcessor::azimuthIndex), 0.5f); // double-click: front
    EXPECT_EQ (host.openGestures(), std::vector<int> (8, 0));
    source.removeHostParameterWriter();
    EXPECT_FALSE (source.mayChangeParametersFromOutside());
}
