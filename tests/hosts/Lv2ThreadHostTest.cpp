// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// A small LV2 host of our own that behaves as real hosts do: it makes and removes instances in
// batches on its own thread, while the plug-in's message thread shows the scene window,
// refreshes it every 40 ms and has a source dragged across it with the mouse. Built once
// normally and once with ThreadSanitizer; both runs check that every instance leaves the
// registry and that the window goes with the last one.

#include "TestHelpers.h"

#include "lv2/Lv2PluginShim.h"
#include "processor/QuellmarAudioProcessor.h"
#include "scene/PadMulti.h"
#include "scene/TransparentPadGUI.h"
#include "scene/TransparentWindow.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <mutex>
#include <random>
#include <string>

extern "C" const LV2_Descriptor* lv2_descriptor (uint32_t index);

namespace
{
/** The host's URID map, shared by every instance and safe from any thread. */
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto [entry, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        return entry->second;
    }

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri)
                           { return static_cast<UridMap*> (handle)->map (uri); } };

private:
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
};

/** One plug-in instance with its ports connected, as a host keeps it. */
class HostedInstance
{
public:
    static constexpr int blockSize = 256;

    HostedInstance (const LV2_Descriptor& descriptorToUse, UridMap& uridMap)
        : descriptor (descriptorToUse)
    {
        maxBlockLength = blockSize;
        options[0] = { LV2_OPTIONS_INSTANCE, 0, uridMap.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), uridMap.map (LV2_ATOM__Int), &maxBlockLength };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

        const LV2_Feature mapFeature { LV2_URID__map, &uridMap.feature };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
        const LV2_Feature* features[] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

        handle = descriptor.instantiate (&descriptor, 48000.0, "", features);

        if (handle == nullptr)
            return;

        sequenceType = uridMap.map (LV2_ATOM__Sequence);
        chunkType = uridMap.map (LV2_ATOM__Chunk);

        // Audio: two inputs, four outputs; then the atom ports and the three control ports.
        for (uint32_t port = 0; port < 6; ++port)
            descriptor.connect_port (handle, port, audio[port].data());

        descriptor.connect_port (handle, 6, input.data());
        descriptor.connect_port (handle, 7, output.data());
        descriptor.connect_port (handle, 8, &latency);
        descriptor.connect_port (handle, 9, &freeWheeling);
        descriptor.connect_port (handle, 10, &enabled);

        for (uint32_t i = 0; i < controls.size(); ++i)
            descriptor.connect_port (handle, 11 + i, &controls[i]);

        // As if the instance's window were open: only then may the scene move its source
        // (through the notifying path whose race with cleanup this host looks for).
        corvane::lv2::PluginShim::getProcessor (handle).addHostParameterWriter();
        descriptor.activate (handle);
    }

    ~HostedInstance()
    {
        if (handle == nullptr)
            return;

        corvane::lv2::PluginShim::getProcessor (handle).removeHostParameterWriter();
        descriptor.deactivate (handle);
        descriptor.cleanup (handle);
    }

    bool isValid() const noexcept { return handle != nullptr; }

    void run()
    {
        // An empty sequence in, room for the plug-in's messages out.
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (input.data());
        in->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
        in->body = { 0, 0 };

        auto* out = reinterpret_cast<LV2_Atom*> (output.data());
        *out = { (uint32_t) (output.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), chunkType };

        for (auto& channel : audio)
            channel.fill (0.25f);

        descriptor.run (handle, blockSize);
    }

private:
    const LV2_Descriptor& descriptor;
    LV2_Handle handle = nullptr;
    int32_t maxBlockLength = 0;
    std::array<LV2_Options_Option, 2> options {};
    std::array<std::array<float, blockSize>, 6> audio {};
    std::array<uint64_t, 2048> input {}, output {};
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    std::array<float, 5> controls { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }; // Azimuth .. Gain
    LV2_URID sequenceType = 0, chunkType = 0;
};

/** Runs a call on the plug-in's message thread and waits for it: the host thread may wait here,
    since the message thread never waits for it. */
template<typename Call>
bool onMessageThread (Call call)
{
    juce::WaitableEvent done;
    juce::MessageManager::callAsync ([&]
                                     {
                                         call();
                                         done.signal(); });
    return done.wait (10000);
}

/** Drags whatever source lies at the front of the scene, again and again, as a user might. */
class SceneDragger : private juce::Timer
{
public:
    SceneDragger() { startTimer (3); }
    ~SceneDragger() override { stopTimer(); }

    int getDrags() const noexcept { return drags; }

private:
    void timerCallback() override
    {
        if (sceneWindowContent == nullptr)
            return;

        auto& pad = sceneWindowContent->getPad();
        const auto centre = pad.getLocalBounds().getCentre().toFloat();

        if (step == 0)
        {
            pad.mouseMove (corvane::test::mouseAt (pad, centre.x, centre.y));
            pad.mouseDown (corvane::test::mouseAt (pad, centre.x, centre.y));
        }
        else if (step < 6)
        {
            pad.mouseDrag (corvane::test::mouseAt (pad, centre.x + (float) (step * 7), centre.y - (float) (step * 3), 1, true));
        }
        else
        {
            // Back to the front, where the next instances appear.
            pad.mouseDrag (corvane::test::mouseAt (pad, centre.x, centre.y, 1, true));
            pad.mouseUp (corvane::test::mouseAt (pad, centre.x, centre.y));
            ++drags;
            step = -1;
        }

        ++step;
    }

    int step = 0;
    int drags = 0;
};

TEST (Lv2HostThreads, InstancesComeAndGoOnTheHostThreadWhileTheSceneIsDragged)
{
    const auto* descriptor = lv2_descriptor (0);
    ASSERT_NE (descriptor, nullptr);

    UridMap uridMap;
    std::mt19937 random (7);

    // Two load cycles: the framework shuts down with the last instance and starts again with
    // the next one, as when a host unloads and reloads the plug-in.
    for (int cycle = 0; cycle < 2; ++cycle)
    {
        corvane::test::resetSceneStatics();
        transparentWindowIsVisible = true;

        auto keeper = std::make_unique<HostedInstance> (*descriptor, uridMap);
        ASSERT_TRUE (keeper->isValid());
        keeper->run();

        // The keeper's preparation asked the message thread for the window.
        bool windowShown = false;
        for (int attempt = 0; attempt < 200 && !windowShown; ++attempt)
            ASSERT_TRUE (onMessageThread ([&]
                                          { windowShown = sceneWindow != nullptr && sceneWindow->isVisible(); }));
        ASSERT_TRUE (windowShown);

        std::unique_ptr<SceneDragger> dragger;
        ASSERT_TRUE (onMessageThread ([&]
                                      { dragger = std::make_unique<SceneDragger>(); }));

        for (int batch = 0; batch < 12; ++batch)
        {
            std::vector<std::unique_ptr<HostedInstance>> instances;

            for (int i = 0; i < 6; ++i)
            {
                instances.push_back (std::make_unique<HostedInstance> (*descriptor, uridMap));
                ASSERT_TRUE (instances.back()->isValid());
                instances.back()->run();
            }

            // Let the scene refresh and the dragger pick some of them up.
            juce::Thread::sleep (15 + (int) (random() % 30));

            // Removed in a shuffled order, from the host's thread.
            std::shuffle (instances.begin(), instances.end(), random);
            while (!instances.empty())
            {
                instances.back()->run();
                instances.pop_back();
            }
        }

        int drags = 0;
        ASSERT_TRUE (onMessageThread ([&]
                                      {
                                          drags = dragger->getDrags();
                                          dragger.reset(); }));
        EXPECT_GT (drags, 0);

        // Only the keeper is left, then nobody: the registry empties and the window goes, even
        // though the last instance goes on the host's thread while the framework shuts down.
        EXPECT_EQ (sceneRegistry.size(), 1);
        keeper.reset();

        EXPECT_TRUE (sceneRegistry.isEmpty());
        EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
        EXPECT_EQ (sceneWindow, nullptr);
        EXPECT_EQ (sceneWindowContent, nullptr);
    }
}
} // namespace
