// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// A window of the editor's size with nothing in it, and optionally some 50 ms timers that do
// nothing, as the editor's and its options panel's timers do when nothing changes: what the
// framework itself costs for an idle window on this desktop, the floor under an idle editor.
// It runs until it is stopped.
//
//   bare_window [timers]

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace
{
struct IdleTimer : juce::Timer
{
    IdleTimer() { startTimer (50); }
    void timerCallback() override {}
};
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI framework;

    juce::DocumentWindow window ("Bare window", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setUsingNativeTitleBar (true);
    auto content = std::make_unique<juce::Component>();
    content->setSize (556, 503);
    window.setContentOwned (content.release(), true);
    window.setVisible (true);

    std::vector<std::unique_ptr<IdleTimer>> timers;

    for (int i = 0; i < (argc > 1 ? juce::String (argv[1]).getIntValue() : 0); ++i)
        timers.push_back (std::make_unique<IdleTimer>());

    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
