// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "TestHelpers.h"

#include "remote/RemoteControl.h"

#include <juce_osc/juce_osc.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace juce
{
// The framework's Linux message loop, as its own plug-in wrappers drive it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace corvane::test
{
/** A UDP port on loopback that nobody holds right now. */
inline int freePort()
{
    juce::DatagramSocket probe (false);
    probe.setEnablePortReuse (false);
    probe.bindToPort (0, "127.0.0.1");
    return probe.getBoundPort();
}

inline bool canBind (int port)
{
    juce::DatagramSocket socket (false);
    socket.setEnablePortReuse (false);
    return socket.bindToPort (port, "127.0.0.1");
}

/** Runs the message loop until the condition holds or two seconds have passed. */
template<typename Condition>
bool pumpUntil (Condition condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }

    return true;
}

/** A private settings folder for each test, and instances made as a plug-in format makes them. */
class RemoteTestFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (sceneRegistry.isEmpty());
        // A name of its own: CTest runs the cases as processes side by side.
        configFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-remote-test-" + juce::Uuid().toDashedString());
        ASSERT_TRUE (configFolder.createDirectory());
        previousConfigHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        setenv ("XDG_CONFIG_HOME", configFolder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        setenv ("XDG_CONFIG_HOME", previousConfigHome.toRawUTF8(), 1);
        configFolder.deleteRecursively();
    }

    void writeSettings (int port, const juce::String& bindAddress = "127.0.0.1", const juce::String& feedback = {})
    {
        RemoteSettings settings;
        settings.enabled = true;
        settings.port = port;
        settings.bindAddress = bindAddress;
        settings.feedback = feedback;
        ASSERT_TRUE (settings.save (RemoteControl::getSettingsFile()));
    }

    /** An instance as a plug-in format makes it (the format is what counts, not which). */
    static std::unique_ptr<QuellmarAudioProcessor> makeInstance()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto processor = std::make_unique<QuellmarAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->prepareToPlay (48000.0, 512);
        return processor;
    }

    static void send (int port, const juce::OSCMessage& message)
    {
        juce::OSCSender sender;
        ASSERT_TRUE (sender.connect ("127.0.0.1", port));
        ASSERT_TRUE (sender.send (message));
    }

    juce::ScopedJuceInitialiser_GUI framework;
    juce::File configFolder;
    juce::String previousConfigHome;
};

} // namespace corvane::test
