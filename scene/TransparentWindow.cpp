// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TransparentWindow.h"

#include "editor/DefaultLookAndFeelStack.h"
#include "processor/SceneRegistry.h"

namespace
{
/** Without a display (a render farm, a test runner) the window lives off the desktop. */
bool canUseDesktop()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

TransparentWindow::TransparentWindow()
    // White at alpha 0x19, 10 % rounded down: withAlpha (0.1f) would give 0x1a.
    : DocumentWindow ("Nimbo Scene", juce::Colour (0x19ffffff), DocumentWindow::allButtons, false)
{
    // Before the content is made, so that the fonts it makes resolve under this look.
    DefaultLookAndFeelStack::pushUnder (lookAndFeel);
    setLookAndFeel (&lookAndFeel);

    setResizable (true, true);
    setUsingNativeTitleBar (false);
    setAlwaysOnTop (true);
    setBounds (transparentWindowX, transparentWindowY, transparentWindowWidth, transparentWindowHeight);
    setVisible (false);
}

TransparentWindow::~TransparentWindow()
{
    // The content and the title bar's buttons use the look, which goes before the base class
    // deletes them.
    clearContentComponent();
    setLookAndFeel (nullptr);
    DefaultLookAndFeelStack::remove (lookAndFeel);
}

void TransparentWindow::setVisible (bool shouldBeVisible)
{
    if (shouldBeVisible && !isOnDesktop() && canUseDesktop())
        addToDesktop();

    DocumentWindow::setVisible (shouldBeVisible);

    // Left a moment later: the window may be hiding from inside one of its own mouse events.
    if (!shouldBeVisible && isOnDesktop())
        juce::MessageManager::callAsync ([window = juce::Component::SafePointer<TransparentWindow> (this)]
                                         {
                                             if (window != nullptr && !window->isVisible() && window->isOnDesktop())
                                                 window->removeFromDesktop(); });
}

void TransparentWindow::rememberBounds()
{
    if (sceneWindow == nullptr)
        return;

    const auto bounds = sceneWindow->getBounds();
    transparentWindowX = bounds.getX();
    transparentWindowY = bounds.getY();
    transparentWindowWidth = bounds.getWidth();
    transparentWindowHeight = bounds.getHeight();
}

void TransparentWindow::resized()
{
    rememberBounds();
    DocumentWindow::resized();
}

void TransparentWindow::moved()
{
    rememberBounds();
    DocumentWindow::moved();
}

void TransparentWindow::closeButtonPressed()
{
    setVisible (false);

    if (sceneWindow != nullptr)
        transparentWindowIsVisible = sceneWindow->isVisible();
}
