// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// A listener's facing (a Corvane Monitor's head, in another process) on the scene window: a
// line at its azimuth and the half behind it shaded, only while one is there. A plain writer of
// the segment plays the Monitor.

#include "ImageComparison.h"
#include "ScopedSceneGroup.h"
#include "OffscreenWindow.h"
#include "TestHelpers.h"

#include "scene/MachineScene.h"
#include "scene/PadMulti.h"
#include "scene/SharedSceneSegment.h"
#include "scene/TransparentPadGUI.h"
#include "scene/TransparentWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace corvane::test;

namespace
{
template<typename Condition>
bool waitUntil (Condition condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        deliverPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

class SceneListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (sceneRegistry.isEmpty());
        resetSceneStatics();
        ASSERT_TRUE (segment.isOpen()) << segment.getProblem();
        ASSERT_EQ (monitor.prepare(), SharedSceneView::State::ready);
        MachineScene::ofProcess().start();
        pad.setSize (400, 200);
    }

    void TearDown() override
    {
        MachineScene::ofProcess().stop();
        SharedSceneSegment::removeGroup (group);
    }

    /** Publishes the Monitor's facing (the panner's units) and waits until the scene has it. */
    void face (float azimuth)
    {
        if (slot < 0)
            slot = monitor.claim (listenerProcess, SharedSceneSegment::nowMs());

        ASSERT_GE (slot, 0);
        SharedSource listener;
        listener.id = 777;
        listener.flags = sharedscene::flag::present | sharedscene::flag::listener;
        listener.azimuth = azimuth;
        monitor.publish (slot, listener);

        ASSERT_TRUE (waitUntil ([&]
                                {
                                    monitor.beat (slot, SharedSceneSegment::nowMs());
                                    std::vector<MachineScene::Listener> found;
                                    MachineScene::ofProcess().copyListenersInto (found);
                                    return found.size() == 1 && found[0].azimuth == azimuth; }));
    }

    void leave()
    {
        monitor.release (slot, listenerProcess);
        slot = -1;
        ASSERT_TRUE (waitUntil ([&]
                                {
                                    std::vector<MachineScene::Listener> found;
                                    MachineScene::ofProcess().copyListenersInto (found);
                                    return found.empty(); }));
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, pad.getWidth(), pad.getHeight(), true);
        juce::Graphics g (image);
        pad.paint (g);
        return image;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const std::string group = "test-" + std::to_string (SharedSceneSegment::currentProcessId()) + "-" + std::to_string (std::hash<std::string>() (::testing::UnitTest::GetInstance()->current_test_info()->name()) % 1000000);
    corvane::test::ScopedSceneGroup namedGroup { group }; // for the instances the test makes
    SharedSceneSegment segment { group };
    SharedSceneView monitor { segment.data(), segment.size() };
    const std::uint32_t listenerProcess = 999998;
    int slot = -1;
    PadMulti pad;
};

bool isFacingColour (juce::Colour c)
{
    return c.getAlpha() > 250 && c.getRed() > 220 && c.getGreen() > 150 && c.getBlue() < 90;
}
} // namespace

TEST_F (SceneListenerTest, ThePadShowsTheFacingAndTheBackHalfOnlyWhileAListenerIsThere)
{
    const auto without = paint();

    struct Case
    {
        float azimuth;
        std::vector<int> lines;           // columns of the facing line
        std::vector<int> behind, inFront; // columns clear of the grid lines
    };

    // 400 pixels across 360 degrees; grid columns every 50. Behind: more than 100 pixels away,
    // round the edges.
    const Case cases[] {
        { 0.5f, { 200 }, { 20, 80, 320, 380 }, { 130, 170, 230, 270 } },
        { 0.9f, { 360 }, { 80, 170, 220 }, { 20, 270, 330, 380 } },
        { 0.0f, { 0, 399 }, { 130, 170, 230, 270 }, { 20, 80, 320, 380 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.azimuth);
        face (c.azimuth);
        const auto image = paint();
        const int y = 40; // between grid rows (18 and 54 at this height)

        for (const int x : c.lines)
            EXPECT_TRUE (isFacingColour (image.getPixelAt (x, 120))) << x << " " << image.getPixelAt (x, 120).toDisplayString (true);

        for (const int x : c.behind)
            EXPECT_GT (image.getPixelAt (x, y).getAlpha(), 20) << x;

        for (const int x : c.inFront)
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x;
    }

    // Once it has gone the pad is what it was without one, to the pixel.
    leave();
    EXPECT_EQ (difference (paint(), without), 0.0);
}

TEST_F (SceneListenerTest, ATurnOfTheHeadRepaintsTheWholePad)
{
    TransparentWindow window;
    auto* content = new TransparentPadGUI();
    window.setContentOwned (content, false);
    window.setBounds (0, 0, 535, 320);
    OffscreenWindow host (window);
    PadMulti* shownPad = nullptr;

    for (auto* child : content->getChildren())
        if (child->getName() == "padMulti")
            shownPad = dynamic_cast<PadMulti*> (child);

    ASSERT_NE (shownPad, nullptr);
    std::vector<std::unique_ptr<QuellmarAudioProcessor>> instances;
    addPreparedInstance (instances, 0.3f, 0.6f, 0.5f, 0.0f, 0xff0b72f2);
    addPreparedInstance (instances, 0.7f, 0.45f, 0.6f, 0.3f, 0xffe04a9a);
    refreshSceneSources();

    face (0.5f);
    content->timerCallback();
    host.paintPending();

    // Each turn: the pad is painted whole, and the window shows what a fresh paint shows.
    for (const float azimuth : { 0.3f, 0.95f, 0.05f })
    {
        SCOPED_TRACE (azimuth);
        face (azimuth);
        content->timerCallback();
        const auto painted = host.paintPending();
        const auto padArea = window.getLocalArea (shownPad, shownPad->getLocalBounds());
        EXPECT_TRUE (painted.containsRectangle (padArea)) << painted.getBounds().toString() << " / " << padArea.toString();
        EXPECT_EQ (difference (host.getImage(), host.paintFresh()), 0.0);
    }

    // The screenshot: the window over a dark desktop, the listener facing 54 degrees to the left.
    face (0.35f);
    content->timerCallback();
    host.paintPending();
    juce::Image shot (juce::Image::ARGB, host.getWidth(), host.getHeight(), true);
    {
        juce::Graphics g (shot);
        g.fillAll (juce::Colour (0xff202328));
        g.drawImageAt (host.getImage(), 0, 0);
    }

    const auto file = juce::File (CORVANE_ARTIFACTS_DIR).getChildFile ("scene-window-listener.png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    juce::PNGImageFormat().writeImageToStream (shot, stream);

    leave();
    instances.clear();
    refreshSceneSources();
}
