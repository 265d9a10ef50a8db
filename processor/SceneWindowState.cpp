// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SceneWindowState.h"

#include "SceneRegistry.h"
#include "scene/TransparentPadGUI.h"
#include "scene/TransparentWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

TransparentWindow* sceneWindow = nullptr;
TransparentPadGUI* sceneWindowContent = nullptr;
corvane::RelaxedAtomic<int> transparentWindowX { 100 };
corvane::RelaxedAtomic<int> transparentWindowY { 100 };
corvane::RelaxedAtomic<int> transparentWindowWidth { 535 };
corvane::RelaxedAtomic<int> transparentWindowHeight { 320 };
corvane::RelaxedAtomic<bool> transparentWindowIsVisible { false };
corvane::RelaxedAtomic<bool> sceneShowsTrackNames { false };

namespace
{
/** Owns the scene window on behalf of the process. It is one of the framework's objects that
    are deleted when the framework shuts down, so that a window still alive then (its deletion
    was posted to a message loop that has stopped: a host that unloads the last instance on a
    thread of its own) goes before the desktop and the timers it uses.
*/
class SceneWindowHolder final : private juce::DeletedAtShutdown
{
public:
    /** Takes a window already made: the framework deletes its shutdown objects newest first, so
        the holder must come after the desktop and the timer thread the window brought about.
    */
    explicit SceneWindowHolder (std::unique_ptr<TransparentWindow> newWindow)
        : window (std::move (newWindow))
    {
        sceneWindow = window.get();
    }

    ~SceneWindowHolder() override
    {
        // The window owns its content.
        sceneWindow = nullptr;
        sceneWindowContent = nullptr;
        window.reset();

        if (instance == this)
            instance = nullptr;
    }

    static SceneWindowHolder* instance;

private:
    std::unique_ptr<TransparentWindow> window;
};

SceneWindowHolder* SceneWindowHolder::instance = nullptr;

/** Runs the action now on the message thread, or posts it there from any other thread:
    windows may only be touched on the message thread, and hosts call prepareToPlay, the state
    calls and the processors' destructors from threads of their own. Nothing here waits for the
    message thread.
*/
template<typename Action>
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

void createSceneWindowIfNeeded()
{
    onMessageThread ([]
                     {
                         // A request posted from another thread may arrive after the last
                         // instance has gone.
                         if (sceneWindow != nullptr || sceneRegistry.isEmpty() || ! canMakeSceneWindow())
                             return;

                         auto window = std::make_unique<TransparentWindow>();
                         sceneWindowContent = new TransparentPadGUI();
                         window->setContentOwned (sceneWindowContent, false);
                         SceneWindowHolder::instance = new SceneWindowHolder (std::move (window));
                         sceneWindow->setBounds (getUsableBounds());
                         sceneWindow->setVisible (transparentWindowIsVisible); });
}

void deleteSceneWindowIfUnused()
{
    onMessageThread ([]
                     {
                         // An instance made since the request keeps the window.
                         if (sceneRegistry.isEmpty())
                             delete SceneWindowHolder::instance; });
}

void applySceneWindowBounds()
{
    onMessageThread ([]
                     {
                         if (sceneWindow != nullptr)
                             sceneWindow->setBounds (getUsableBounds()); });
}

void applySceneWindowVisibility()
{
    onMessageThread ([]
                     {
                         if (sceneWindow != nullptr)
                             sceneWindow->setVisible (transparentWindowIsVisible); });
}
