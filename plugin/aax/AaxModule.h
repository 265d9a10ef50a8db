// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AaxInterface.h"

namespace corvane::aax
{

/** The library's AAX lifetime: startup and shutdown of the framework, and the objects alive.

    ACFStartup and ACFShutdown may nest; the framework starts with the first and stops with
    the last, on the host's main thread, which becomes the framework's message thread.
*/
class AaxModule
{
public:
    static Result startup();

    /** Refused while effect instances are alive: their processors need the framework. */
    static Result shutdown();

    static bool isStarted() noexcept;

    /** True when no object handed out is alive any more. */
    static bool canUnload() noexcept;

    static void objectCreated() noexcept;
    static void objectDestroyed() noexcept;
    static void instanceCreated() noexcept;
    static void instanceDestroyed() noexcept;
};

} // namespace corvane::aax
