// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TransparentPadGUI.h"

#include "MachineScene.h"
#include "PadMulti.h"
#include "RemoteControlPanel.h"
#include "TransparentWindow.h"
#include "processor/SceneRegistry.h"

TransparentPadGUI::TransparentPadGUI()
{
    padMulti = std::make_unique<PadMulti>();
    addAndMakeVisible (*padMulti);
    padMulti->setName ("padMulti");
    padMulti->onRemoteControlRequested = [this]
    { showRemoteControlPanel(); };

    remoteControlPanel = std::make_unique<RemoteControlPanel>();
    addChildComponent (*remoteControlPanel);

    setSize (600, 400);
    startTimer (40);
}

TransparentPadGUI::~TransparentPadGUI() = default;

void TransparentPadGUI::paint (juce::Graphics& g)
{
    // No fill: the window's translucent background shows through.
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setColour (juce::Colour (0xff0b72f2));
    g.drawLine (width, 0.0f, width, height, 1.0f);
    g.drawLine (0.0f, height, width, height, 1.0f);

    // Only while something is wrong with the scene of the computer: otherwise the window looks
    // as it always has.
    if (sceneProblems.isNotEmpty())
    {
        g.setFont (juce::Font (12.0f));
        g.drawFittedText (sceneProblems, getLocalBounds().reduced (6, 4), juce::Justification::bottomLeft, 4);
    }
}

void TransparentPadGUI::resized()
{
    padMulti->setBounds (getLocalBounds());
    remoteControlPanel->setCentrePosition (getLocalBounds().getCentre());
}

void TransparentPadGUI::showRemoteControlPanel()
{
    remoteControlPanel->setCentrePosition (getLocalBounds().getCentre());
    remoteControlPanel->open();
}

void TransparentPadGUI::timerCallback()
{
    keepTooltipsOnlyWhileShown();

    // Nothing else in the window changes with the scene: the pad repaints what did.
    const bool ownChanged = refreshSceneSources();
    const bool othersChanged = MachineScene::ofProcess().othersChanged();

    if (ownChanged || othersChanged)
        padMulti->sceneChanged();

    if (auto problems = MachineScene::ofProcess().describeProblems(); problems != sceneProblems)
    {
        sceneProblems = problems;
        repaint();
    }
}

void TransparentPadGUI::keepTooltipsOnlyWhileShown()
{
    // A tooltip window asks where the mouse is eight times a second, a round trip to the X server
    // each time; the scene is hidden in most sessions.
    const bool showing = isShowing();

    if (showing && tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 600);
    else if (!showing && tooltipWindow != nullptr)
        tooltipWindow.reset();
}
