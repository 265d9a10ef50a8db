// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Two instances in one process, made as a plug-in format makes them, with the shared scene
// window shown: for working the scene's right-click menu and remote-control panel with a real
// mouse. Every 100 ms it writes to the status file where the window's parts are on screen (in
// the framework's logical pixels), whether the endpoint listens and how many messages it
// received, both instances' Azimuth, Elevation and Distance, and the height of the text of the
// panel's labels and list and whether it is in Roboto; it quits when the quit file appears, or after a
// minute. With "editor", the first instance's editor is opened (at 700, 60) before the scene
// window is made, as in a host that shows an editor first.
//
//   remote_control_demo <status file> <quit file> [editor]

#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"
#include "remote/RemoteControl.h"
#include "scene/RemoteControlPanel.h"
#include "scene/TransparentPadGUI.h"
#include "scene/TransparentWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>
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

/** The open popup menu: a window of its own on the desktop. */
juce::Component* findMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window->getName() == "menu" && window->isShowing())
            return window;

    return nullptr;
}

/** "name height roboto": the height of the font a label shows its text in, or a list (through
    its label), and 1 if that font is the embedded Roboto. */
juce::String fontOf (const juce::String& name, juce::Component* component)
{
    auto* label = dynamic_cast<juce::Label*> (component);

    if (auto* list = dynamic_cast<juce::ComboBox*> (component))
        for (auto* child : list->getChildren())
            if (auto* inner = dynamic_cast<juce::Label*> (child))
                label = inner;

    if (label == nullptr)
        return {};

    const auto font = label->getFont();
    const bool roboto = font.getTypefacePtr()->getName() == "Roboto";
    return name + " " + juce::String (font.getHeight(), 2) + " " + juce::String (roboto ? 1 : 0) + "\n";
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
                 << boundsOf ("tooltip", childNamed (sceneWindowContent, "tooltip"))
                 << boundsOf ("menu", findMenuWindow())
                 << fontOf ("bindLabelFont", childNamed (panel, "bindLabel"))
                 << fontOf ("bindListFont", childNamed (panel, "remoteBindAddress"));

            if (sceneWindow != nullptr)
                text << boundsOf ("window", sceneWindow);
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
    if (argc != 3 && !(argc == 4 && juce::String (argv[3]) == "editor"))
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

    std::unique_ptr<juce::AudioProcessorEditor> editor;

    if (argc == 4)
    {
        editor.reset (first->createEditorIfNeeded());
        editor->setName ("Corvane");
        editor->setTopLeftPosition (700, 60);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }

    transparentWindowIsVisible = true;
    first->prepareToPlay (48000.0, 512);
    second->prepareToPlay (48000.0, 512);

    {
        StatusWriter writer (juce::File (juce::String (argv[1])), juce::File (juce::String (argv[2])), { first.get(), second.get() });
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    if (editor != nullptr)
        first->editorBeingDeleted (editor.get());

    editor.reset();
    second.reset();
    first.reset();
    return 0;
}
