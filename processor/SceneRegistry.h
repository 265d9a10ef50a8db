// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SceneSource.h"

#include "../encoder/RelaxedAtomic.h"

#include <juce_core/juce_core.h>

class QuellmarAudioProcessor;
class TransparentWindow;
class TransparentPadGUI;

/** One record per live processor of the process, oldest first. Positions shift down when a
    processor goes away, so a position is only valid until the next removal.
*/
using SceneRegistry = juce::Array<SceneSource>;

// The process-wide scene shared by every instance of the plug-in in the host process. The
// registry and the window pointers belong to the message thread; the remembered bounds and
// visibility are also written by state restores, which some hosts run on other threads.
extern SceneRegistry sceneRegistry;
extern TransparentWindow* sceneWindow;
extern TransparentPadGUI* sceneWindowContent;
extern corvane::RelaxedAtomic<int> transparentWindowX;
extern corvane::RelaxedAtomic<int> transparentWindowY;
extern corvane::RelaxedAtomic<int> transparentWindowWidth;
extern corvane::RelaxedAtomic<int> transparentWindowHeight;
extern corvane::RelaxedAtomic<bool> transparentWindowIsVisible;

/** Appends a snapshot of a newly constructed processor. */
void registerSceneSource (QuellmarAudioProcessor& processor);

/** Removes the processor's record; the last one out deletes the scene window. */
void deregisterSceneSource (QuellmarAudioProcessor& processor);

/** Creates the one scene window of the process, hidden unless remembered as shown. */
void createSceneWindowIfNeeded();

/** Reloads every record whose owner asked for it; true when any record was reloaded. */
bool refreshSceneSources();

/** Moves the scene window, if there is one, to the remembered bounds. */
void applySceneWindowBounds();

/** Shows or hides the scene window, if there is one, as remembered. */
void applySceneWindowVisibility();
