// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../encoder/RelaxedAtomic.h"

class TransparentWindow;
class TransparentPadGUI;

// The one scene window of the process. The window and its content are made, used and deleted
// on the message thread only; the functions below may be called from any thread and post their
// work there. The remembered bounds and visibility are also written by state restores, which
// some hosts run on other threads.
extern TransparentWindow* sceneWindow;
extern TransparentPadGUI* sceneWindowContent;
extern corvane::RelaxedAtomic<int> transparentWindowX;
extern corvane::RelaxedAtomic<int> transparentWindowY;
extern corvane::RelaxedAtomic<int> transparentWindowWidth;
extern corvane::RelaxedAtomic<int> transparentWindowHeight;
extern corvane::RelaxedAtomic<bool> transparentWindowIsVisible;

// Whether the scene writes each source's track name beside it: the user's choice for the
// process, kept for a later window, and not part of any instance's saved state.
extern corvane::RelaxedAtomic<bool> sceneShowsTrackNames;

/** Creates the one scene window of the process, hidden unless remembered as shown. On an X
    display without a window manager the framework cannot make a top-level window safely; the
    window then waits for a later call that can.
*/
void createSceneWindowIfNeeded();

/** Deletes the scene window once no instance is left; the remembered bounds and visibility
    stay for a later window.
*/
void deleteSceneWindowIfUnused();

/** Moves the scene window, if there is one, to the remembered bounds. */
void applySceneWindowBounds();

/** Shows or hides the scene window, if there is one, as remembered. */
void applySceneWindowVisibility();

/** Whether a top-level window can be put on this desktop now: true without any display (the
    window then lives off the desktop) and with a window manager, false on a bare X server.
*/
bool canMakeSceneWindow();
