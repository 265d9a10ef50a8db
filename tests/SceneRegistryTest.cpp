// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestHelpers.h"

#include "scene/PadMulti.h"
#include "scene/TransparentPadGUI.h"
#include "scene/TransparentWindow.h"

#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
// These tests follow the process-wide scene state through the life of plug-in instances.
// Constructing a processor adds its record to the registry, preparing one makes the single shared
// window, a refresh copies processor state into the records, and destroying a processor removes
// its record and, with the last one, the window. Because that state outlives a test, the fixture
// demands an empty scene before and after each one and resets the window statics first.
class SceneRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (sceneRegistry.isEmpty());
        ASSERT_EQ (sceneWindow, nullptr);
        // The statics keep the bounds and visibility an earlier test left, such as 40, 50, 800,
        // 500 and visible, while the first-prepare test expects 100, 100, 535, 320 and hidden.
        resetSceneStatics();
    }

    // Runs after the test body has returned, so its local processors are already destroyed and
    // must have taken their records and the window with them.
    void TearDown() override
    {
        EXPECT_TRUE (sceneRegistry.isEmpty());
        EXPECT_EQ (sceneWindow, nullptr);
    }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so the window is
    // made and deleted while the framework is running.
    juce::ScopedJuceInitialiser_GUI framework;
};
} // namespace

TEST_F (SceneRegistryTest, NewInstanceIsRecordedButMakesNoWindow)
{
    QuellmarAudioProcessor processor;

    ASSERT_EQ (sceneRegistry.size(), 1);
    const auto record = sceneRegistry.getRecord (0);
    EXPECT_TRUE (record.isVisible);
    EXPECT_EQ (record.azimuth, 0.5f);
    EXPECT_EQ (record.elevation, 0.5f);
    EXPECT_EQ (record.distance, 0.25f);
    EXPECT_EQ (record.width, 0.0f);
    EXPECT_EQ (record.padX, 0.5f);
    EXPECT_EQ (record.padY, 0.5f);
    EXPECT_EQ (record.dotColour.getARGB(), 0xff0b72f2u);
    EXPECT_EQ (record.markerColour.getARGB(), 0xff0b72f2u);
    EXPECT_EQ (record.owner, &processor);
    EXPECT_EQ (sceneWindow, nullptr);
}

TEST_F (SceneRegistryTest, FirstPrepareMakesOneHiddenWindowAndTheLastInstanceDeletesIt)
{
    auto first = std::make_unique<QuellmarAudioProcessor>();
    auto second = std::make_unique<QuellmarAudioProcessor>();

    first->prepareToPlay (48000.0, 512);
    ASSERT_NE (sceneWindow, nullptr);
    // Kept to compare identity later. Once the last instance has gone it dangles and must not be
    // dereferenced.
    auto* window = sceneWindow;
    EXPECT_EQ (window->getName(), "Nimbo Scene");
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (100, 100, 535, 320));
    EXPECT_FALSE (window->isVisible());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_NE (sceneWindowContent, nullptr);
    EXPECT_EQ (window->getContentComponent(), sceneWindowContent);

    // Neither another instance's first prepare nor a repeated prepare of the same one may replace
    // the window.
    second->prepareToPlay (44100.0, 64);
    first->prepareToPlay (48000.0, 512);
    EXPECT_EQ (sceneWindow, window);

    // The window follows the user and the statics follow the window.
    window->setBounds (40, 50, 800, 500);
    EXPECT_EQ (transparentWindowX, 40);
    EXPECT_EQ (transparentWindowY, 50);
    EXPECT_EQ (transparentWindowWidth, 800);
    EXPECT_EQ (transparentWindowHeight, 500);
    EXPECT_EQ (sceneWindowContent->getPad().getBounds(), sceneWindowContent->getLocalBounds());

    window->setVisible (true);
    // Closing only hides the window and records that in the static; the object stays until the
    // last instance goes.
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (transparentWindowIsVisible);

    first.reset();
    EXPECT_EQ (sceneWindow, window);  // one instance is left
    second.reset();
    EXPECT_EQ (sceneWindow, nullptr);
    EXPECT_EQ (sceneWindowContent, nullptr);
    EXPECT_EQ (transparentWindowX, 40);
    EXPECT_EQ (transparentWindowHeight, 500);

    // A later instance reopens the window where the last one was.
    transparentWindowIsVisible = true;
    // Closing left the visibility static false, so it was set by hand above; the bounds are those
    // that outlived the deleted window.
    QuellmarAudioProcessor later;
    later.prepareToPlay (48000.0, 512);
    ASSERT_NE (sceneWindow, nullptr);
    EXPECT_EQ (sceneWindow->getBounds(), juce::Rectangle<int> (40, 50, 800, 500));
    EXPECT_TRUE (sceneWindow->isVisible());
}

TEST_F (SceneRegistryTest, RemovingFromTheMiddleShiftsLaterRecordsDown)
{
    auto a = std::make_unique<QuellmarAudioProcessor>();
    auto b = std::make_unique<QuellmarAudioProcessor>();
    auto c = std::make_unique<QuellmarAudioProcessor>();

    // The record of c moves from index 2 to 1, so an index is not a lasting handle to an instance;
    // the owner pointer tells them apart.
    b.reset();
    ASSERT_EQ (sceneRegistry.size(), 2);
    EXPECT_EQ (sceneRegistry.getRecord (0).owner, a.get());
    EXPECT_EQ (sceneRegistry.getRecord (1).owner, c.get());
}

TEST_F (SceneRegistryTest, RefreshReloadsOnlyFlaggedRecordsButAlwaysCopiesVisibility)
{
    // Declaration order fixes the indices: near is record 0 and far is record 1.
    QuellmarAudioProcessor near, far;
    near.widgetColour = 0xff20a040;
    near.setParameter (QuellmarAudioProcessor::distanceIndex, 0.2f);
    near.setParameter (QuellmarAudioProcessor::azimuthIndex, 0.75f);
    far.widgetColour = 0xff102030;
    far.setParameter (QuellmarAudioProcessor::distanceIndex, 0.25f);

    EXPECT_TRUE (refreshSceneSources());
    EXPECT_FALSE (near.sceneNeedsUpdate);

    const auto nearRecord = sceneRegistry.getRecord (0);
    const auto farRecord = sceneRegistry.getRecord (1);
    // Nearness replaces the dot's colour only; the marker keeps the instance's own.
    EXPECT_EQ (nearRecord.dotColour.getARGB(), SceneSource::nearColour);
    EXPECT_EQ (nearRecord.markerColour.getARGB(), 0xff20a040u);
    EXPECT_EQ (nearRecord.padX, 0.75f);
    EXPECT_EQ (farRecord.dotColour.getARGB(), 0xff102030u);  // exactly 1 m is not near
    EXPECT_EQ (farRecord.markerColour.getARGB(), 0xff102030u);

    // Nothing flagged: nothing reloaded and no repaint asked, but visibility is still copied.
    near.widgetIsVisible = false;
    // A plain assignment to the field raises no update flag, so the record must keep 0xff20a040.
    near.widgetColour = 0xffffffff;
    EXPECT_FALSE (refreshSceneSources());
    EXPECT_FALSE (sceneRegistry.getRecord (0).isVisible);
    EXPECT_EQ (sceneRegistry.getRecord (0).markerColour.getARGB(), 0xff20a040u);
}

TEST_F (SceneRegistryTest, RestoredVisibilityBeforeTheFirstPrepareOpensTheWindow)
{
    QuellmarAudioProcessor processor;
    const juce::String xml = "<Root><transparentWindowIsVisible>1</transparentWindowIsVisible></Root>";
    // The state is laid out by hand: two integers, the second being the text length, then the text
    // and a zero byte. The flush trims the block to what was written, so getSize() gives the true
    // length.
    juce::MemoryBlock blob;
    juce::MemoryOutputStream stream (blob, false);
    stream.writeInt (0x21324356);
    stream.writeInt (xml.length());
    stream << xml;
    stream.writeByte (0);
    stream.flush();

    // Restoring state only sets the static; the window waits for prepareToPlay, which then reads
    // it.
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (sceneWindow, nullptr);
    EXPECT_TRUE (transparentWindowIsVisible);

    processor.prepareToPlay (48000.0, 512);
    ASSERT_NE (sceneWindow, nullptr);
    EXPECT_TRUE (sceneWindow->isVisible());
}

TEST_F (SceneRegistryTest, ContentRepaintsOnlyWhenARecordWasReloaded)
{
    QuellmarAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto& content = *sceneWindowContent;

    // Called directly, so the test needs no running message loop.
    content.timerCallback();  // reloads the new instance
    EXPECT_FALSE (processor.sceneNeedsUpdate);

    processor.setParameter (QuellmarAudioProcessor::elevationIndex, 0.9f);
    content.timerCallback();
    EXPECT_FALSE (processor.sceneNeedsUpdate);
    // The pad's y axis runs downwards, so elevation 0.9 becomes 1 - 0.9 = 0.1, compared with a
    // tolerance for float rounding.
    EXPECT_FLOAT_EQ (sceneRegistry.getRecord (0).padY, 0.1f);

    // The border: two lines on the right and bottom edges, in the accent colour.
    content.setSize (100, 80);
    // Cleared to transparent, so any alpha found later was painted. Calling paint() directly
    // leaves out the child pad, which is why the middle pixel must stay at 0.
    juce::Image image (juce::Image::ARGB, 100, 80, true);
    juce::Graphics g (image);
    content.paint (g);
    const auto edge = image.getPixelAt (99, 40);
    EXPECT_GT (edge.getAlpha(), 0);
    EXPECT_GT (edge.getBlue(), edge.getRed());
    EXPECT_GT (image.getPixelAt (50, 79).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 40).getAlpha(), 0);
}
