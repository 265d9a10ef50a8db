// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// An open editor polls every 50 ms; it repaints only what has changed on the screen: a meter
// whose bar has moved, the rows of a pad whose marker or dots have moved, a control whose value
// has changed. The window after such partial repaints shows exactly what a full paint shows.

#include "ImageComparison.h"
#include "OffscreenWindow.h"
#include "TestHelpers.h"

#include "editor/QuellmarAudioProcessorEditor.h"
#include "editor/VuMeter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvane::test;

namespace
{
/** The editor of one instance on an offscreen window, after its first tick. */
class EditorRepaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSceneStatics();
        editor = std::make_unique<QuellmarAudioProcessorEditor> (processor);
        window = std::make_unique<OffscreenWindow> (*editor);
        tick();
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
    }

    /** One tick of the editor's timer and the paint it asked for: what was painted. */
    juce::RectangleList<int> tick()
    {
        editor->timerCallback();
        return window->paintPending();
    }

    bool showsWhatAFullPaintShows() { return difference (window->getImage(), window->paintFresh()) == 0.0; }

    juce::Component& child (const juce::String& name)
    {
        for (auto* c : editor->getChildren())
            if (c->getName() == name)
                return *c;

        throw std::runtime_error (("no child " + name).toStdString());
    }

    juce::ScopedJuceInitialiser_GUI framework;
    QuellmarAudioProcessor processor;
    std::unique_ptr<QuellmarAudioProcessorEditor> editor;
    std::unique_ptr<OffscreenWindow> window;
};

/** A meter alone on an offscreen window, 3 x 320 as in the editor. */
struct ShownMeter
{
    explicit ShownMeter (QuellmarAudioProcessor& processor)
        : meter (&processor, 2)
    {
        meter.setSize (3, 320);
        window = std::make_unique<OffscreenWindow> (meter);
    }

    juce::RectangleList<int> refresh()
    {
        meter.refresh();
        return window->paintPending();
    }

    VuMeter meter;
    std::unique_ptr<OffscreenWindow> window;
};
} // namespace

TEST_F (EditorRepaint, IdleEditorRepaintsNothing)
{
    // Silence, then a steady level: once the bars stand, the ticks paint nothing.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (tick().isEmpty());

    for (auto& level : processor.outputLevels)
        level = 0.6f;

    processor.inputLevels[0] = 0.4f;
    EXPECT_FALSE (tick().isEmpty());

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (tick().isEmpty());

    EXPECT_TRUE (showsWhatAFullPaintShows());
}

TEST_F (EditorRepaint, MeterRepaintsWhenItsBarMovesByAPixel)
{
    ShownMeter shown (processor);
    auto& level = processor.outputLevels[0];
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        float from, to;
        bool repaints;
    };

    // On 320 rows of 143 rows of artwork: 0.5 starts the bar at row 160 (artwork row 71), 0.499
    // at the same rows, 0.53 three rows higher.
    const Case cases[] {
        { "less than a pixel", 0.5f, 0.499f, false },
        { "the same level", 0.5f, 0.5f, false },
        { "a few pixels up", 0.5f, 0.53f, true },
        { "a few pixels down", 0.53f, 0.5f, true },
        { "silence to below the floor", 0.0f, -0.2f, false },
        { "silence to no number", 0.0f, nan, false },
        { "full to beyond the top", 1.0f, 1.5f, false },
        { "silence to full", 0.0f, 1.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        level = c.from;
        shown.refresh();

        level = c.to;
        const auto painted = shown.refresh();
        EXPECT_EQ (painted.isEmpty(), !c.repaints);

        if (c.repaints)
            EXPECT_EQ (painted.getBounds(), shown.meter.getLocalBounds());

        EXPECT_EQ (difference (shown.window->getImage(), shown.window->paintFresh()), 0.0);
    }
}

TEST_F (EditorRepaint, MeterShowsOneBarWhateverPartOfItIsPainted)
{
    ShownMeter shown (processor);
    processor.outputLevels[0] = 0.3f;
    shown.refresh();

    // The level moves, and before the next tick another window uncovers the top half: that half
    // still shows the bar of the last tick (0.3 starts at row 224), like the rest.
    processor.outputLevels[0] = 0.8f;
    shown.meter.repaint (0, 0, 3, 160);
    shown.window->paintPending();
    EXPECT_EQ (shown.window->getImage().getPixelAt (1, 100).getAlpha(), 0);
    EXPECT_EQ (difference (shown.window->getImage(), shown.window->paintFresh()), 0.0);

    // The tick shows the new bar (0.8 starts at row 64), on the whole meter.
    EXPECT_EQ (shown.refresh().getBounds(), shown.meter.getLocalBounds());
    EXPECT_GT (shown.window->getImage().getPixelAt (1, 100).getAlpha(), 0);
    EXPECT_EQ (difference (shown.window->getImage(), shown.window->paintFresh()), 0.0);
    EXPECT_TRUE (shown.refresh().isEmpty());
}

TEST_F (EditorRepaint, PadsRepaintOnlyTheRowsOfTheirMarkerAndDots)
{
    processor.setParameter (QuellmarAudioProcessor::distanceIndex, 0.7f);
    processor.setParameter (QuellmarAudioProcessor::widthIndex, 0.5f);
    tick();

    for (const int view : { 0, 1 })
    {
        SCOPED_TRACE (view == 0 ? "top view" : "unwrapped view");
        processor.idxGUI = view;
        processor.editorNeedsUpdate = true;
        tick();

        auto& pad = child (view == 0 ? "PadDist" : "Pad");

        // Moving the source repaints rows of the pad (knobs and their read-outs aside).
        processor.setParameter (QuellmarAudioProcessor::azimuthIndex, 0.27f + 0.1f * (float) view);
        auto painted = tick();
        painted.clipTo (pad.getBounds());
        EXPECT_FALSE (painted.isEmpty());
        EXPECT_EQ (painted.getBounds().getWidth(), pad.getWidth());
        EXPECT_LT (painted.getBounds().getHeight(), pad.getHeight());
        EXPECT_TRUE (showsWhatAFullPaintShows());

        // Near the right side, where the pad meets other controls.
        processor.setParameter (QuellmarAudioProcessor::azimuthIndex, 0.75f);
        processor.setParameter (QuellmarAudioProcessor::distanceIndex, 1.0f);
        tick();
        EXPECT_TRUE (showsWhatAFullPaintShows());

        // A change that leaves the pads as they are (the gain) repaints none of them.
        processor.setParameter (QuellmarAudioProcessor::gainIndex, 0.3f + 0.2f * (float) view);
        painted = tick();
        EXPECT_FALSE (painted.isEmpty());
        EXPECT_FALSE (painted.intersects (pad.getBounds()));
        EXPECT_TRUE (showsWhatAFullPaintShows());
    }
}
