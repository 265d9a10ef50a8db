// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// On its own: the framework's event loop for plug-ins needs the X declarations, which come with
// the X headers, whose macros must not reach the rest of the test module.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include "Vst2TeardownEventLoop.h"

#include <memory>

namespace
{
// The framework stays up between instances, so that closing the last one inside a callback takes
// away the scene window but not the framework under the caller.
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
std::unique_ptr<juce::SharedResourcePointer<juce::HostDrivenEventLoop>> hostDrivenLoop;
} // namespace

void hostTakesEventLoop()
{
    framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    hostDrivenLoop = std::make_unique<juce::SharedResourcePointer<juce::HostDrivenEventLoop>>();
}

void hostDeliversEvents()
{
    // Not the loop's processPendingEvents, which names this thread the message thread again
    // (it already is) while a host thread's MessageManagerLock may be reading which one it is.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

void hostReturnsEventLoop()
{
    hostDeliversEvents();
    hostDrivenLoop.reset();
    framework.reset();
}
