// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

/** Makes the calling thread the plug-in's message thread, which the host then drives, as a Linux
    host does while an editor is open. */
void hostTakesEventLoop();

/** Delivers what was posted to the message thread, as the host's idle call does. */
void hostDeliversEvents();

/** Hands the message thread back to the framework. */
void hostReturnsEventLoop();
