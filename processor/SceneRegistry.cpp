// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SceneRegistry.h"

#include "QuellmarAudioProcessor.h"
#include "scene/TransparentPadGUI.h"
#include "scene/TransparentWindow.h"

SceneRegistry sceneRegistry;
TransparentWindow* sceneWindow = nullptr;
TransparentPadGUI* sceneWindowContent = nullptr;
corvane::RelaxedAtomic<int> transparentWindowX { 100 };
corvane::RelaxedAtomic<int> transparentWindowY { 100 };
corvane::RelaxedAtomic<int> transparentWindowWidth { 535 };
corvane::RelaxedAtomic<int> transparentWindowHeight { 320 };
corvane::RelaxedAtomic<bool> transparentWindowIsVisible { false };

namespace
{
/** Runs the action now on the message thread, or posts it there from any other thread:
    windows may only be touched on the message thread, and hosts call prepareToPlay and the
    state calls from threads of their own.
*/
template <typename Action>
void onMessageThread (Action action)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr)
        return;

    if (messageManager->isThisTheMessageThread())
        action();
    else
        juce::MessageManager::callAsync (std::move (action));
}

/** Bounds that a desktop window can take, whatever a hand-edited project says. */
juce::Rectangle<int> getUsableBounds()
{
    constexpr int maxPosition = 1 << 15, maxSize = 1 << 14;
    return { juce::jlimit (-maxPosition, maxPosition, transparentWindowX.load()),
             juce::jlimit (-maxPosition, maxPosition, transparentWindowY.load()),
             juce::jlimit (0, maxSize, transparentWindowWidth.load()),
             juce::jlimit (0, maxSize, transparentWindowHeight.load()) };
}
} // namespace

void registerSceneSource (QuellmarAudioProcessor& processor)
{
    sceneRegistry.add (SceneSource (processor));
}

void deregisterSceneSource (QuellmarAudioProcessor& processor)
{
    SceneSource record;
    record.owner = &processor;
    sceneRegistry.removeFirstMatchingValue (record);

    if (sceneRegistry.isEmpty() && sceneWindow != nullptr)
    {
        // The window owns its content; the remembered bounds and visibility stay for later.
        delete std::exchange (sceneWindow, nullptr);
        sceneWindowContent = nullptr;
    }
}

void createSceneWindowIfNeeded()
{
    onMessageThread ([]
                     {
                         // A request posted from another thread may arrive after the last
                         // instance has gone.
                         if (sceneWindow != nullptr || sceneRegistry.isEmpty())
                             return;

                         sceneWindow = new TransparentWindow();
                         sceneWindowContent = new TransparentPadGUI();
                         sceneWindow->setContentOwned (sceneWindowContent, false);
                         sceneWindow->setBounds (getUsableBounds());
                         sceneWindow->setVisible (transparentWindowIsVisible);
                     });
}

bool refreshSceneSources()
{
    bool anyReloaded = false;

    for (auto& record : sceneRegistry)
    {
        if (record.owner == nullptr)
            continue;

        record.isVisible = record.owner->widgetIsVisible;

        // Cleared before reading, so that a change landing during the reload is not lost.
        if (record.owner->sceneNeedsUpdate.exchange (false))
        {
            record.reloadFromOwner();
            anyReloaded = true;
        }
    }

    return anyReloaded;
}

void applySceneWindowBounds()
{
    onMessageThread ([]
                     {
                         if (sceneWindow != nullptr)
                             sceneWindow->setBounds (getUsableBounds());
                     });
}

void applySceneWindowVisibility()
{
    onMessageThread ([]
                     {
                         if (sceneWindow != nullptr)
                             sceneWindow->setVisible (transparentWindowIsVisible);
                     });
}
