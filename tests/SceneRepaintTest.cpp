// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The scene pad draws a hundred sources many times a second, so it paints cheaply: each source's
// shapes in as few fills as give the same pixels, only the sources that reach into the area being
// painted, and after a change only the rows of the sources that look different. None of that may
// change a pixel: the pad is compared here with the plain drawing (every line and dot on its
// own), and the window after partial repaints with a fresh paint of the whole.

#include "ImageComparison.h"
#include "OffscreenWindow.h"
#include "TestHelpers.h"

#include "scene/PadMulti.h"
#include "scene/TransparentPadGUI.h"
#include "scene/TransparentWindow.h"

#include <gtest/gtest.h>

#include <random>

using namespace corvane::test;

namespace
{
/** The scene as the plain drawing gives it: grid, then every visible source in registry order,
    each line and dot drawn on its own, and the whole source drawn again a pad's width to the
    left and to the right, where azimuth carries on past the edges. */
void paintPlainly (juce::Graphics& g, float width, float height, const std::vector<SceneSource>& records, juce::uint64 hoveredSerial)
{
    g.setColour (juce::Colour (0x7f0b72f2));

    for (int i = 0; i <= 8; ++i)
        g.drawLine ((float) i * width / 8.0f, 0.0f, (float) i * width / 8.0f, height, 1.0f);

    const float first = height * 18.0f / 180.0f;
    const float step = height * 36.0f / 180.0f;

    for (int j = 0; j <= 4; ++j)
        g.drawLine (0.0f, first + (float) j * step, width, first + (float) j * step, 1.0f);

    for (const auto& source : records)
    {
        if (!source.isVisible)
            continue;

        const float t = height * source.padY;

        const float m = (float) ((double) source.distance > 0.25 ? (double) source.distance : 0.25);
        const float s = std::sqrt (1.0f - m) * 17.0f + 5.0f;
        const float b = width * 0.25f;
        const float c = (float) (1.0 - std::abs ((double) source.padY - 0.5) * 2.0);
        const float offset = b * source.width * c;

        for (const float shift : { -width, 0.0f, width })
        {
            const float o = width * source.padX + shift;

            g.setColour (source.markerColour);
            g.drawLine (o - 12.0f, t, o - 3.0f, t, 2.0f);
            g.drawLine (o + 3.0f, t, o + 12.0f, t, 2.0f);
            g.drawLine (o, t - 12.0f, o, t - 3.0f, 2.0f);
            g.drawLine (o, t + 3.0f, o, t + 12.0f, 2.0f);

            if (source.serial == hoveredSerial)
            {
                juce::Path circle;
                circle.addEllipse (o - 15.0f, t - 15.0f, 30.0f, 30.0f);
                g.strokePath (circle, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
            }
        }

        for (const float shift : { -width, 0.0f, width })
        {
            const float o = width * source.padX;

            float right = o + offset;
            if (right > width)
                right -= width;

            float left = o - offset;
            if (left < 0.0f)
                left += width;

            g.setColour (source.dotColour);
            g.fillEllipse (right + shift - s / 2.0f, t - s / 2.0f, s, s);
            g.fillEllipse (left + shift - s / 2.0f, t - s / 2.0f, s, s);
        }
    }
}

/** Instances placed by the test, each prepared and entered in the scene. */
class SceneRepaint : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (sceneRegistry.isEmpty()); }

    QuellmarAudioProcessor& addInstance (float azimuth, float elevation, float distance, float width, juce::uint32 colour)
    {
        return corvane::test::addPreparedInstance (instances, azimuth, elevation, distance, width, colour);
    }

    /** Forty sources anywhere, in opaque and see-through colours, near and far, narrow and wide;
        and some on the edges and on whole and half pixels, with coincident and wrapped dots. */
    void addAssortedInstances()
    {
        std::mt19937 random (11);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (int i = 0; i < 40; ++i)
        {
            const auto alpha = (juce::uint32) (i % 3 == 0 ? 0x80 : 0xff);
            const auto colour = (alpha << 24) | (juce::Colour::fromHSV (unit (random), 0.8f, 0.9f, 1.0f).getARGB() & 0xffffff);
            addInstance (unit (random), unit (random), unit (random), i % 4 == 0 ? 0.0f : unit (random), colour);
        }

        addInstance (0.0f, 0.5f, 0.1f, 1.0f, 0xffff0000);  // on the left edge, dots wrapped
        addInstance (1.0f, 0.0f, 0.5f, 0.3f, 0xff00ff00);  // the top right corner
        addInstance (0.5f, 0.5f, 0.25f, 0.0f, 0xff0b72f2); // a fresh instance: coincident dots
        addInstance (0.25f, 0.25f, 1.0f, 0.02f, 0xc0ffffff);
        refreshSceneSources();
    }

    juce::ScopedJuceInitialiser_GUI framework;
    std::vector<std::unique_ptr<QuellmarAudioProcessor>> instances;
};

/** A scene window (borders, title bar, resize corner and content) on an offscreen window,
    fully painted once. */
struct ShownScene
{
    explicit ShownScene (int width = 535, int height = 320)
    {
        window.setContentOwned (content, false);
        window.setBounds (0, 0, width, height);
        host = std::make_unique<OffscreenWindow> (window);
    }

    /** One tick of the content's timer and the paint it asked for: what was painted. */
    juce::RectangleList<int> tick()
    {
        content->timerCallback();
        return host->paintPending();
    }

    /** Whether the window now shows exactly what a fresh paint of it shows. */
    bool showsWhatAFullPaintShows() { return difference (host->getImage(), host->paintFresh()) == 0.0; }

    TransparentWindow window;
    TransparentPadGUI* content = new TransparentPadGUI(); // owned by the window
    std::unique_ptr<OffscreenWindow> host;
};

juce::int64 areaOf (const juce::RectangleList<int>& list)
{
    juce::int64 area = 0;
    for (const auto& r : list)
        area += (juce::int64) r.getWidth() * r.getHeight();
    return area;
}
} // namespace

TEST_F (SceneRepaint, PadPaintsExactlyWhatThePlainDrawingPaints)
{
    addAssortedInstances();
    PadMulti pad;

    struct Case
    {
        int width, height;
        float scale;
    };

    // The scene window's own size, others, displays at 150 %, 200 % and 300 %, and a pad so
    // small that every pair of dots overlaps.
    const Case cases[] {
        { 535, 294, 1.0f },
        { 400, 300, 1.0f },
        { 1280, 700, 1.0f },
        { 535, 294, 2.0f },
        { 333, 201, 3.0f },
        { 20, 16, 1.0f },
        { 535, 294, 1.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " at " + juce::String (c.scale));
        pad.setSize (c.width, c.height);

        // Pick the source nearest to a point, so that one is drawn with its circle.
        pad.mouseMove (mouseAt (pad, (float) c.width * 0.4f, (float) c.height * 0.6f));
        const int hovered = pad.getHoveredIndex();
        const auto records = sceneRegistry.getRecords();
        const auto hoveredSerial = hovered >= 0 ? records[(size_t) hovered].serial : 0;

        // Over the scene window's translucent white, as on the screen.
        auto paintOverWindow = [&] (auto&& painter)
        {
            return paintAtScale (c.width, c.height, c.scale, [&] (juce::Graphics& g)
                                 {
                                     g.fillAll (juce::Colour (0x19ffffff));
                                     painter (g); });
        };

        const auto ours = paintOverWindow ([&] (juce::Graphics& g)
                                           { pad.paint (g); });
        const auto plain = paintOverWindow ([&] (juce::Graphics& g)
                                            { paintPlainly (g, (float) c.width, (float) c.height, records, hoveredSerial); });

        EXPECT_EQ (difference (ours, plain), 0.0);
    }
}

TEST_F (SceneRepaint, AStillSceneAsksForNoRepaint)
{
    addAssortedInstances();
    ShownScene scene;
    scene.tick();

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (scene.tick().isEmpty());

    // A refresh that brings back the same values changes nothing on the screen either.
    instances[3]->setParameter (QuellmarAudioProcessor::azimuthIndex, instances[3]->getParameter (QuellmarAudioProcessor::azimuthIndex));
    EXPECT_TRUE (scene.tick().isEmpty());
}

TEST_F (SceneRepaint, ChangesRepaintOnlyTheirSourcesAndMatchAFullPaint)
{
    addAssortedInstances();
    ShownScene scene;
    scene.tick();
    const auto windowArea = (juce::int64) scene.window.getWidth() * scene.window.getHeight();

    struct Step
    {
        const char* what;
        std::function<void()> change;
        double mostOfTheWindow; // the largest share of the window's rows the repaint may cover
    };

    auto& first = *instances[0];
    auto& wide = *instances[40];

    const Step steps[] {
        { "one source moves a little", [&]
          { first.setParameter (QuellmarAudioProcessor::azimuthIndex, first.getParameter (QuellmarAudioProcessor::azimuthIndex) + 0.004f); },
          0.1 },
        { "one source jumps across the pad", [&]
          { first.setParameter (QuellmarAudioProcessor::elevationIndex, 0.9f); },
          0.2 },
        { "a wrapped pair widens", [&]
          { wide.setParameter (QuellmarAudioProcessor::widthIndex, 0.6f); },
          0.1 },
        { "a colour changes", [&]
          {
              instances[5]->widgetColour = 0xff123456;
              instances[5]->sceneNeedsUpdate = true;
          },
          0.1 },
        { "a source comes nearer", [&]
          { instances[6]->setParameter (QuellmarAudioProcessor::distanceIndex, 0.05f); },
          0.1 },
        { "a source is hidden", [&]
          {
              instances[7]->widgetIsVisible = false;
              instances[7]->sceneNeedsUpdate = true;
          },
          0.1 },
        { "three sources move", [&]
          {
              for (int i : { 8, 9, 10 })
                  instances[(size_t) i]->setParameter (QuellmarAudioProcessor::azimuthIndex, 0.3f + 0.1f * (float) i / 10.0f);
          },
          0.35 },
        { "an instance goes", [&]
          { instances.erase (instances.begin() + 12); },
          0.1 },
        { "an instance arrives", [&]
          { addInstance (0.6f, 0.4f, 0.3f, 0.5f, 0xffffff00); },
          0.1 },
        { "every source moves", [&]
          {
              for (auto& p : instances)
                  p->setParameter (QuellmarAudioProcessor::elevationIndex, 1.0f - p->getParameter (QuellmarAudioProcessor::elevationIndex));
          },
          1.0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        const auto painted = scene.tick();

        EXPECT_FALSE (painted.isEmpty());
        EXPECT_LE ((double) areaOf (painted), step.mostOfTheWindow * (double) windowArea);
        EXPECT_EQ (painted.getBounds().getWidth(), scene.window.getWidth()); // whole rows
        EXPECT_TRUE (scene.showsWhatAFullPaintShows());
    }
}

TEST_F (SceneRepaint, PointerRepaintsOnlyTheRowsOfThePickCircles)
{
    addInstance (0.25f, 0.5f, 0.5f, 0.0f, 0xffff0000);
    addInstance (0.75f, 0.5f, 0.5f, 0.0f, 0xff00ff00);
    refreshSceneSources();

    ShownScene scene (402, 328);
    auto& pad = scene.content->getPad();
    ASSERT_EQ (pad.getBounds(), juce::Rectangle<int> (0, 0, 400, 300));

    // The circle, 30 pixels across, spans rows 135 to 165 round a source on row 150 of the pad.
    const auto padTop = pad.getScreenY() - scene.window.getScreenY();
    const juce::Rectangle<int> circleRows (0, padTop + 133, 402, 34);

    pad.mouseMove (mouseAt (pad, 102.0f, 150.0f));
    auto painted = scene.host->paintPending();
    EXPECT_TRUE (circleRows.contains (painted.getBounds()));
    EXPECT_TRUE (painted.containsRectangle ({ 0, padTop + 135, 402, 30 }));
    EXPECT_TRUE (scene.showsWhatAFullPaintShows());

    pad.mouseMove (mouseAt (pad, 103.0f, 150.0f)); // still the same source
    EXPECT_TRUE (scene.host->paintPending().isEmpty());

    pad.mouseMove (mouseAt (pad, 298.0f, 150.0f)); // the other source
    EXPECT_TRUE (circleRows.contains (scene.host->paintPending().getBounds()));
    EXPECT_TRUE (scene.showsWhatAFullPaintShows());

    pad.mouseExit (mouseAt (pad, 500.0f, 150.0f));
    EXPECT_TRUE (circleRows.contains (scene.host->paintPending().getBounds()));
    EXPECT_TRUE (scene.showsWhatAFullPaintShows());
}
