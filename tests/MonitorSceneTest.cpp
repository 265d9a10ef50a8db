// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Corvane Monitor in the scene every Corvane process of a user shares: the listener's facing it
// publishes, and the scene's sources its editor draws around the head where they are heard. A
// plain reader and writer of the segment stand in for the panners' processes.

#include "ImageComparison.h"
#include "ScopedSceneGroup.h"

#include "monitor/editor/MonitorEditor.h"
#include "monitor/editor/MonitorLayout.h"
#include "monitor/processor/MonitorAudioProcessor.h"
#include "monitor/processor/MonitorParameterIds.h"
#include "monitor/scene/HeardDirection.h"
#include "scene/SharedSceneSegment.h"
#include "scene/SharedSceneView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace juce
{
// The framework's own, for running the message loop here without a modal loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace ids = corvane::monitor::parameterIds;
namespace layout = corvane::monitor::layout;
using corvane::monitor::HeardDirection;
using corvane::monitor::MonitorScene;

namespace
{
/** Waits for the condition, running the message loop; the limit only keeps a broken build from
    hanging. */
template<typename Condition>
bool waitUntil (Condition condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

double angleBetween (double a, double b)
{
    return std::abs (std::remainder (a - b, 360.0));
}

class MonitorSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (segment.isOpen()) << segment.getProblem();
        ASSERT_EQ (scene.prepare(), SharedSceneView::State::ready);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        SharedSceneSegment::removeGroup (group);
    }

    /** An instance as a host makes it (one that no host made shares nothing). */
    void makeInstance (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        processor = std::make_unique<MonitorAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    void setParameter (const char* id, float value)
    {
        auto* parameter = processor->getParameterTree().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** The listeners the scene holds now, as any scene window reads them. */
    std::vector<SharedSource> listeners()
    {
        std::vector<SharedSource> all;
        scene.read (SharedSceneSegment::nowMs(), {}, all);
        all.erase (std::remove_if (all.begin(), all.end(), [] (const SharedSource& s)
                                   { return (s.flags & sharedscene::flag::listener) == 0; }),
                   all.end());
        return all;
    }

    /** A source of another process, in the panner's units; beaten by beatSources. */
    void addSource (float azimuth, float elevation, juce::uint32 colour)
    {
        const int slot = scene.claim (otherProcess, SharedSceneSegment::nowMs());
        ASSERT_GE (slot, 0);
        SharedSource source;
        source.id = 1000 + (std::uint64_t) slot;
        source.objectNumber = (std::uint32_t) sourceSlots.size() + 1;
        source.flags = sharedscene::flag::present | sharedscene::flag::visible | sharedscene::flag::movable;
        source.azimuth = azimuth;
        source.elevation = elevation;
        source.colour = colour;
        source.processName = "otherhost";
        scene.publish (slot, source);
        sourceSlots.push_back (slot);
    }

    void beatSources()
    {
        for (const int slot : sourceSlots)
            scene.beat (slot, SharedSceneSegment::nowMs());
    }

    juce::ScopedJuceInitialiser_GUI framework;
    // A scene of the test's own: CTest runs cases side by side, and a user's scene may be live.
    const std::string group = "test-" + std::to_string (SharedSceneSegment::currentProcessId()) + "-" + std::to_string (std::hash<std::string>() (::testing::UnitTest::GetInstance()->current_test_info()->name()) % 1000000);
    corvane::test::ScopedSceneGroup namedGroup { group }; // for the instances the test makes
    SharedSceneSegment segment { group };
    SharedSceneView scene { segment.data(), segment.size() };
    const std::uint32_t otherProcess = 999999;
    std::vector<int> sourceSlots;
    std::unique_ptr<MonitorAudioProcessor> processor;
    std::unique_ptr<MonitorEditor> editor;
};
} // namespace

TEST_F (MonitorSceneTest, AnInstancePublishesWhereTheListenerFacesTurnsWithTheHeadAndGoesWithIt)
{
    makeInstance();
    ASSERT_NE (processor->getScene(), nullptr);
    ASSERT_TRUE (waitUntil ([&]
                            { return listeners().size() == 1; }));

    auto listener = listeners()[0];
    EXPECT_EQ (listener.processId, SharedSceneSegment::currentProcessId());
    EXPECT_EQ (listener.id, processor->getScene()->getListenerId());
    EXPECT_EQ (listener.flags & sharedscene::flag::visible, 0u); // drawn as no source
    EXPECT_FLOAT_EQ (listener.azimuth, 0.5f);
    EXPECT_FLOAT_EQ (listener.elevation, 0.5f);

    struct Case
    {
        float yaw, pitch;
        float azimuth, elevation; // the panner's units
    };

    // A yaw to the left is the panner's left, the smaller azimuth (its 0.25 is 90 degrees left);
    // facing the back is either end of the range.
    const Case cases[] { { 90.0f, 0.0f, 0.25f, 0.5f }, { -90.0f, 30.0f, 0.75f, 2.0f / 3.0f }, { 45.0f, -45.0f, 0.375f, 0.25f }, { 180.0f, 90.0f, 0.0f, 1.0f }, { -135.0f, -90.0f, 0.875f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.yaw) + " / " + juce::String (c.pitch));
        setParameter (ids::yaw, c.yaw);
        setParameter (ids::pitch, c.pitch);
        setParameter (ids::roll, 30.0f); // turns nothing of the facing

        ASSERT_TRUE (waitUntil ([&]
                                { const auto found = listeners(); return found.size() == 1 && std::abs (found[0].elevation - c.elevation) < 1.0e-4f
                                                                         && angleBetween (found[0].azimuth * 360.0, c.azimuth * 360.0) < 0.05; }))
            << listeners()[0].azimuth << " " << listeners()[0].elevation;
    }

    // Gone with its instance, at once rather than when its heartbeat is old.
    processor.reset();
    EXPECT_TRUE (listeners().empty());
}

TEST_F (MonitorSceneTest, AnInstanceNoHostMadeSharesNothing)
{
    makeInstance (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (processor->getScene(), nullptr);

    // Beside an instance a host made, which is in the scene: the other one adds nothing.
    const auto unshared = std::move (processor);
    makeInstance();
    ASSERT_TRUE (waitUntil ([&]
                            { return listeners().size() == 1; }));
    EXPECT_EQ (listeners()[0].id, processor->getScene()->getListenerId());
}

TEST (MonitorHeardDirection, IsTheSourceTurnedByTheHeadMeasuredFromTheDrawnNose)
{
    struct Case
    {
        const char* what;
        float azimuth, elevation;           // the source, in the panner's units
        float yaw, pitch, roll;             // the head
        float heardAzimuth, heardElevation; // degrees, positive to the head's left and up
        float screenDegrees;                // where the dot is drawn, clockwise from up
    };

    const Case cases[] {
        { "ahead, head still", 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "ahead, head turned left: heard on the right", 0.5f, 0.5f, 90.0f, 0.0f, 0.0f, -90.0f, 0.0f, 0.0f },
        { "on the left, head turned left: heard ahead", 0.25f, 0.5f, 90.0f, 0.0f, 0.0f, 0.0f, 0.0f, -90.0f },
        { "on the right, head turned left: heard behind", 0.75f, 0.5f, 90.0f, 0.0f, 0.0f, 180.0f, 0.0f, 90.0f },
        { "ahead, head turned right by 30", 0.5f, 0.5f, -30.0f, 0.0f, 0.0f, 30.0f, 0.0f, 0.0f },
        { "ahead, looking up: heard below", 0.5f, 0.5f, 0.0f, 30.0f, 0.0f, 0.0f, -30.0f, 0.0f },
        { "overhead, right ear down: heard at the left ear", 0.5f, 1.0f, 0.0f, 0.0f, 90.0f, 90.0f, 0.0f, -90.0f },
        { "on the left, turned left and looking up", 0.25f, 0.5f, 90.0f, 30.0f, 0.0f, 0.0f, -30.0f, -90.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto heard = HeardDirection::of (c.azimuth, c.elevation, c.yaw, c.pitch, c.roll);
        EXPECT_LT (angleBetween (heard.azimuthDegrees, c.heardAzimuth), 0.1) << heard.azimuthDegrees;
        EXPECT_NEAR (heard.elevationDegrees, c.heardElevation, 0.1f);

        // The drawn head's nose turns counter-clockwise by the yaw; the dot lies the heard azimuth
        // further round, nearer the centre the higher or lower it is heard.
        const auto dot = SourcesAroundHead::dotOf (heard, c.yaw);
        const auto screen = juce::radiansToDegrees (std::atan2 ((double) dot.offset.x, (double) -dot.offset.y));
        EXPECT_LT (angleBetween (screen, c.screenDegrees), 0.2) << screen;
        EXPECT_NEAR (dot.offset.getDistanceFromOrigin(), SourcesAroundHead::horizonRadius * std::cos (juce::degreesToRadians (c.heardElevation)), 0.05f);
        EXPECT_EQ (dot.below, c.heardElevation < -1.0f);
    }

    // Inside a quarter of the distance range the panner lifts a source: at 0 it is overhead.
    SharedSource near;
    near.azimuth = 0.3f;
    near.elevation = 0.5f;
    near.distance = 0.0f;
    EXPECT_NEAR (HeardDirection::ofSource (near, 0.0f, 0.0f, 0.0f).elevationDegrees, 90.0f, 0.1f);
}

TEST_F (MonitorSceneTest, TheEditorDrawsTheScenesSourcesWhereTheyAreHeard)
{
    makeInstance();
    editor.reset (dynamic_cast<MonitorEditor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);

    // Without sources the head's surroundings look as they always did.
    editor->timerCallback();
    EXPECT_TRUE (editor->getSourcesAroundHead().getDots().empty());

    addSource (0.25f, 0.5f, 0xffff2020); // the panner's left
    setParameter (ids::yaw, 90.0f);      // the head turned to it

    ASSERT_TRUE (waitUntil ([&]
                            { beatSources(); editor->timerCallback(); return editor->getSourcesAroundHead().getDots().size() == 1; }));

    // Heard straight ahead: at the drawn nose, which points left on the screen.
    const auto& dot = editor->getSourcesAroundHead().getDots()[0];
    EXPECT_NEAR (dot.offset.x, -SourcesAroundHead::horizonRadius, 0.05f);
    EXPECT_NEAR (dot.offset.y, 0.0f, 0.05f);

    juce::Image painting (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (painting);
        editor->paintEntireComponent (g, false);
    }
    const auto pixel = painting.getPixelAt (layout::headCentreX - (int) SourcesAroundHead::horizonRadius, layout::headCentreY);
    EXPECT_GT (pixel.getRed(), 200) << pixel.toDisplayString (true);
    EXPECT_LT (pixel.getGreen(), 80) << pixel.toDisplayString (true);

    // Its owner goes (stops beating): its dot goes.
    ASSERT_TRUE (waitUntil ([&]
                            { editor->timerCallback(); return editor->getSourcesAroundHead().getDots().empty(); }));
}

TEST_F (MonitorSceneTest, Screenshots)
{
    makeInstance();
    editor.reset (dynamic_cast<MonitorEditor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);

    addSource (0.5f, 0.5f, 0xff0b72f2);   // in front
    addSource (0.375f, 0.6f, 0xfff2c40b); // front left, a little up
    addSource (0.8f, 0.5f, 0xff2fd35a);   // behind on the right
    addSource (0.2f, 0.3f, 0xffe04a9a);   // left behind, below
    setParameter (ids::yaw, 35.0f);
    setParameter (ids::pitch, 10.0f);

    ASSERT_TRUE (waitUntil ([&]
                            { beatSources(); editor->timerCallback(); return editor->getSourcesAroundHead().getDots().size() == 4; }));

    const juce::File artifacts (CORVANE_ARTIFACTS_DIR);
    for (const auto& [scale, name] : { std::pair (1.0f, "monitor-editor-scene.png"), std::pair (2.0f, "monitor-editor-scene-2x.png") })
    {
        const auto painting = corvane::test::paintAtScale (editor->getWidth(), editor->getHeight(), scale, [this] (juce::Graphics& g)
                                                           { editor->paintEntireComponent (g, false); });
        const auto file = artifacts.getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        juce::PNGImageFormat().writeImageToStream (painting, stream);
    }
}
