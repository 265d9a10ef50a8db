// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ScopedSceneGroup.h"
#include "TestHelpers.h"

#include "scene/MachineScene.h"
#include "scene/PadMulti.h"
#include "scene/SharedSceneSegment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace corvane::test;

namespace
{
/** Runs the message loop and the scenes' rounds until the condition holds; a generous limit
    only keeps a broken build from hanging. */
template<typename Condition>
bool runUntil (std::initializer_list<MachineScene*> scenes, Condition condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        for (auto* scene : scenes)
            scene->runOnce();

        deliverPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

std::vector<SceneSource> othersOf (const MachineScene& scene)
{
    std::vector<SceneSource> records;
    scene.appendOthersInto (records);
    return records;
}

class MachineSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (sceneRegistry.isEmpty());
        resetSceneStatics();
    }

    void TearDown() override { SharedSceneSegment::removeGroup (group); }

    juce::ScopedJuceInitialiser_GUI framework;
    // A scene of the test's own: CTest runs cases side by side, and a user's scene may be live.
    const std::string group = "test-" + std::to_string (SharedSceneSegment::currentProcessId()) + "-" + std::to_string (std::hash<std::string>() (::testing::UnitTest::GetInstance()->current_test_info()->name()) % 1000000);
};
} // namespace

TEST_F (MachineSceneTest, AnotherProcessSeesTheInstancesAndMovesThemThroughTheirHost)
{
    auto processor = std::make_unique<PreparedProcessor>();
    processor->setParameter (QuellmarAudioProcessor::azimuthIndex, 0.3f);
    processor->setParameter (QuellmarAudioProcessor::distanceIndex, 0.1f);
    processor->widgetColour = 0xff00ff00;
    juce::AudioProcessor::TrackProperties track;
    track.name = juce::String::fromUTF8 ("Lead vocal \xe2\x80\x93 take 2");
    processor->updateTrackProperties (track);
    RecordingHost host (processor.get());

    SceneRegistry emptyRegistry; // the other process has no instances of its own
    MachineScene mine (sceneRegistry, group), theirs (emptyRegistry, group);

    ASSERT_TRUE (runUntil ({ &mine, &theirs }, [&]
                           { return othersOf (theirs).size() == 1; }));
    EXPECT_TRUE (othersOf (mine).empty()); // its own instance is not shown twice

    auto seen = othersOf (theirs)[0];
    EXPECT_TRUE (seen.isElsewhere());
    EXPECT_TRUE (MachineScene::isElsewhereSerial (seen.serial));
    EXPECT_EQ (seen.owner, nullptr);
    EXPECT_EQ (seen.processId, SharedSceneSegment::currentProcessId());
    EXPECT_EQ (seen.processName, juce::String (SharedSceneSegment::currentProcessName()));
    EXPECT_EQ (seen.objectNumber, 1);
    EXPECT_EQ (seen.trackName, track.name);
    EXPECT_FLOAT_EQ (seen.padX, 0.3f);
    EXPECT_FLOAT_EQ (seen.distance, 0.1f);
    EXPECT_EQ (seen.markerColour.getARGB(), 0xff00ff00u);
    EXPECT_EQ (seen.dotColour.getARGB(), SceneSource::nearColour);
    EXPECT_TRUE (seen.isPrepared);

    // A drag there: the first move opens one gesture per parameter, through the host.
    ASSERT_TRUE (theirs.requestMove (seen.serial, 0.8f, 0.4f, MoveRequest::moving));
    ASSERT_TRUE (runUntil ({ &mine, &theirs }, [&]
                           { return std::abs (processor->getParameter (0) - 0.8f) < 1.0e-4f; }));
    EXPECT_NEAR (processor->getParameter (1), 0.4f, 1.0e-4f);
    EXPECT_EQ (host.openGestures()[0], 1);
    EXPECT_EQ (host.openGestures()[1], 1);

    ASSERT_TRUE (theirs.requestMove (seen.serial, 0.9f, 0.45f, MoveRequest::moving));
    ASSERT_TRUE (theirs.requestMove (seen.serial, 0.95f, 0.5f, MoveRequest::last));
    ASSERT_TRUE (runUntil ({ &mine, &theirs }, [&]
                           { return host.openGestures()[0] == 0; }));
    EXPECT_NEAR (processor->getParameter (0), 0.95f, 1.0e-4f);
    EXPECT_EQ (host.openGestures()[1], 0);

    // Remote control in the other process sets values of its own: through the host, in gestures.
    EXPECT_EQ (theirs.objectOrder(), std::vector<juce::uint64> { seen.serial });
    ASSERT_EQ (mine.objectOrder().size(), 1u);
    ASSERT_TRUE (theirs.requestChange (seen.serial, ChangeRequest::width, 0.75f));
    ASSERT_TRUE (theirs.requestChange (seen.serial, ChangeRequest::attenuation, 3.0f));
    ASSERT_TRUE (runUntil ({ &mine, &theirs }, [&] { return processor->getParameter (QuellmarAudioProcessor::widthIndex) == 0.75f && processor->idxDistAttenuationFactor == 3; }));
    EXPECT_EQ (host.openGestures()[QuellmarAudioProcessor::widthIndex], 0);

    // The window that asked shows the owner's values once they are published.
    ASSERT_TRUE (runUntil ({ &mine, &theirs }, [&]
                           { const auto seenNow = othersOf (theirs); return seenNow.size() == 1 && std::abs (seenNow[0].padX - 0.95f) < 1.0e-4f; }));

    // An instance that goes leaves the other window; its serial moves nothing any more.
    processor->removeListener (&host);
    host.processor = nullptr;
    processor.reset();
    ASSERT_TRUE (runUntil ({ &mine, &theirs }, [&]
                           { return othersOf (theirs).empty(); }));
    EXPECT_FALSE (theirs.requestMove (seen.serial, 0.1f, 0.1f, MoveRequest::last));
}

TEST_F (MachineSceneTest, ADragWhoseWindowWentQuietEndsItsGesture)
{
    auto processor = std::make_unique<PreparedProcessor>();
    RecordingHost host (processor.get());
    SceneRegistry emptyRegistry;
    MachineScene mine (sceneRegistry, group), theirs (emptyRegistry, group);

    ASSERT_TRUE (runUntil ({ &mine, &theirs }, [&]
                           { return othersOf (theirs).size() == 1; }));
    ASSERT_TRUE (theirs.requestMove (othersOf (theirs)[0].serial, 0.2f, 0.5f, MoveRequest::moving));
    ASSERT_TRUE (runUntil ({ &mine }, [&]
                           { return host.openGestures()[0] == 1; }));

    // No end ever comes (that window's process died mid-drag): the owner closes the gesture.
    ASSERT_TRUE (runUntil ({ &mine }, [&]
                           { return host.openGestures()[0] == 0 && host.openGestures()[1] == 0; }));
}

TEST_F (MachineSceneTest, TheScenePadShowsAndDragsAnotherProcessesSource)
{
    // The other process, played by a plain writer of the segment.
    SharedSceneSegment segment (group);
    ASSERT_TRUE (segment.isOpen());
    SharedSceneView other (segment.data(), segment.size());
    ASSERT_EQ (other.prepare(), SharedSceneView::State::ready);
    const std::uint32_t otherProcess = 999999;
    const int slot = other.claim (otherProcess, SharedSceneSegment::nowMs());
    SharedSource source;
    source.id = 1234;
    source.objectNumber = 2;
    source.flags = sharedscene::flag::present | sharedscene::flag::visible | sharedscene::flag::movable;
    source.azimuth = 0.25f;
    source.colour = 0xffff8800;
    source.processName = "otherhost";
    other.publish (slot, source);

    const corvane::test::ScopedSceneGroup namedGroup (group);
    auto& scene = MachineScene::ofProcess();
    scene.start();

    PadMulti pad;
    pad.setBounds (0, 0, 400, 200);
    const auto beat = [&]
    { other.beat (slot, SharedSceneSegment::nowMs()); return false; };
    ASSERT_TRUE (runUntil ({}, [&]
                           { beat(); SceneSource found; return scene.findOther (1ull << 63 | 1234, found); }))
        << scene.describeProblems() << " stale " << scene.getCounts().reading.stale << " invalid " << scene.getCounts().reading.invalid;

    // Hovered: its tooltip names it and its process.
    pad.mouseMove (mouseAt (pad, 100.0f, 100.0f));
    // Numbered as remote control numbers it: the only source of this computer's scene.
    EXPECT_EQ (pad.getTooltip(), "Object 1 of otherhost (process 999999)  (OSC /adm/obj/1, /corvane/1)");

    // Dragged: the requests land in its slot (the press, the drag, the release), the last one
    // ending the drag.
    const auto before = other.pendingRequest (slot, 1234).count;
    pad.mouseDown (mouseAt (pad, 100.0f, 100.0f));
    pad.mouseDrag (mouseAt (pad, 300.0f, 50.0f, 1, true));
    auto request = other.pendingRequest (slot, 1234);
    EXPECT_EQ (request.phase, MoveRequest::moving);
    EXPECT_NEAR (request.azimuth, 0.75f, 1.0e-4f);
    EXPECT_NEAR (request.elevation, 0.75f, 1.0e-4f);
    pad.mouseUp (mouseAt (pad, 300.0f, 50.0f));
    request = other.pendingRequest (slot, 1234);
    EXPECT_EQ (request.phase, MoveRequest::last);
    EXPECT_EQ (request.count, (std::uint8_t) (before + 3));

    // Its owner stops beating: it leaves the pad.
    ASSERT_TRUE (runUntil ({}, [&]
                           { SceneSource found; return !scene.findOther (1ull << 63 | 1234, found); }));
    pad.mouseMove (mouseAt (pad, 300.0f, 50.0f));
    EXPECT_EQ (pad.getTooltip(), "");

    scene.stop();
}

TEST_F (MachineSceneTest, AFullSceneNamesWhatItCannotShareAndSharesItOnceThereIsRoom)
{
    // Another process holds every slot, and keeps them alive.
    SharedSceneSegment segment (group);
    SharedSceneView other (segment.data(), segment.size());
    ASSERT_EQ (other.prepare(), SharedSceneView::State::ready);
    std::vector<int> slots;

    for (std::uint32_t i = 0; i < sharedscene::slotCount; ++i)
        slots.push_back (other.claim (999999, SharedSceneSegment::nowMs()));

    const auto beatAll = [&]
    {
        for (const int slot : slots)
            other.beat (slot, SharedSceneSegment::nowMs());
    };

    auto processor = std::make_unique<PreparedProcessor>();
    SceneRegistry emptyRegistry;
    MachineScene mine (sceneRegistry, group), theirs (emptyRegistry, group);
    ASSERT_TRUE (runUntil ({ &mine }, [&] { beatAll(); return mine.describeProblems().contains ("1 source of this program not shared"); }))
        << mine.describeProblems();

    // A slot let go: the instance takes it, and the other scene shows it.
    other.release (slots.back(), 999999);
    slots.pop_back();
    ASSERT_TRUE (runUntil ({ &mine, &theirs }, [&] { beatAll(); return othersOf (theirs).size() == 1; }));
    EXPECT_FALSE (mine.describeProblems().contains ("not shared"));
}

TEST_F (MachineSceneTest, ProcessesComingAndGoingOnManyThreadsKeepTheSceneWhole)
{
    // Scenes of the same group started, read and stopped on threads of their own while the
    // process's instances come and go: ThreadSanitizer watches this.
    SceneRegistry emptyRegistry;
    MachineScene reader (emptyRegistry, group);
    reader.start();
    std::atomic<bool> done { false };

    std::thread churn ([&]
                       {
                           for (int i = 0; i < 100; ++i)
                           {
                               MachineScene mine (sceneRegistry, group);
                               mine.start();
                               auto p = std::make_unique<QuellmarAudioProcessor>();
                               for (int k = 0; k < 10; ++k)
                                   mine.runOnce();
                               p.reset();
                               mine.stop();
                           }
                           done = true; });

    std::vector<SceneSource> records;

    while (!done)
    {
        records.clear();
        reader.appendOthersInto (records);
        reader.othersChanged();
        reader.describeProblems();

        for (const auto& r : records)
            reader.requestMove (r.serial, 0.5f, 0.5f, MoveRequest::last);
    }

    churn.join();
    reader.stop();
    EXPECT_TRUE (othersOf (reader).empty());
}
