// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Two instances in one process, made as a plug-in format makes them, with the shared scene
// window shown: for working the scene's right-click menu and remote-control panel with a real
// mouse. Every 100 ms it writes to the status file where the window's parts are on screen,
// whether the endpoint listens and how many messages it received, and both instances'
// Azimuth, Elevation and Distance, and the panel's problem line; it quits when the quit file appears, or after a minute.
//
//   remote_control_demo <status file> <quit file>

#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"
#include "remote/RemoteControl.h"
#include "scene/RemoteControlPanel.h"
#include "scene/TransparentPadGUI.h"
#include "scene/TransparentWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::String boundsOf (const juce::String& name, juce::Component* component)
{
    if (component == nullptr || !component->isShowing())
        return name + " 0 0 0 0\n";

    const auto b = component->getScreenBounds();
    return name + " " + juce::String (b.getX()) + " " + juce::String (b.getY()) + " " + juce::String (b.getWidth()) + " " + juce::String (b.getHeight()) + "\n";
}

juce::Component* childNamed (juce::Component* parent, const juce::String& name)
{
    if (parent != nullptr)
        for (auto* child : parent->getChildren())
            if (child->getName() == name)
                return child;

    return nullptr;
}

class StatusWriter : private juce::Timer
{
public:
    StatusWriter (juce::File statusFile, juce::File quitFile, std::vector<QuellmarAudioProcessor*> instancesToReport)
        : status (std::move (statusFile))
        , quit (std::move (quitFile))
        , instances (std::move (instancesToReport))
    {
        startTimer (100);
    }

private:
    void timerCallback() override
    {
        juce::String text;

        if (sceneWindowContent != nullptr)
        {
            auto* panel = &sceneWindowContent->getRemoteControlPanel();
            text << boundsOf ("content", sceneWindowContent)
                 << boundsOf ("panel", panel)
                 << boundsOf ("toggle", childNamed (panel, "remoteEnabled"))
                 << boundsOf ("close", childNamed (panel, "closeButton"))
                 << boundsOf ("port", childNamed (panel, "remotePort"))
                 << boundsOf ("hint", childNamed (panel, "hint"))
                 << boundsOf ("tooltip", childNamed (sceneWindowContent, "tooltip"));
        }

        const auto remote = corvane::RemoteControl::getStatus();
        text << "listening " << (remote.listening ? 1 : 0) << "\n"
             << "received " << (int) remote.received << "\n";

        for (size_t i = 0; i < instances.size(); ++i)
            text << "instance" << (int) i << " " << instances[i]->getParameter (0) << " " << instances[i]->getParameter (1) << " " << instances[i]->getParameter (2) << "\n";

        status.replaceWithText (text);

        if (quit.exists() || ++ticks > 600)
            juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    juce::File status, quit;
    std::vector<QuellmarAudioProcessor*> instances;
    int ticks = 0;
};
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
        return 2;

    juce::ScopedJuceInitialiser_GUI framework;

    // As the Standalone wrapper makes its instance: remote control counts it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto first = std::make_unique<QuellmarAudioProcessor>();
    auto second = std::make_unique<QuellmarAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    first->widgetColour = 0xffe02020;
    first->setParameter (QuellmarAudioProcessor::distanceIndex, 0.5f);
    second->widgetColour = 0xff20c040;
    second->setParameter (QuellmarAudioProcessor::azimuthIndex, 0.75f);
    second->setParameter (QuellmarAudioProcessor::elevationIndex, 0.7f);
    second->setParameter (QuellmarAudioProcessor::distanceIndex, 0.5f);

    transparentWindowIsVisible = true;
    first->prepareToPlay (48000.0, 512);
    second->prepareToPlay (48000.0, 512);

    {
        StatusWriter writer (juce::File (juce::String (argv[1])), juce::File (juce::String (argv[2])), { first.get(), second.get() });
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    second.reset();
    first.reset();
    return 0;
}
