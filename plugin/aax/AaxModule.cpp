// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AaxModule.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace corvane::aax
{

namespace
{
    // Keeps three library-wide atomic counts: startups, living objects and living effect
    // instances. The first startup brings JUCE up and the matching last shutdown takes it down, so
    // successful calls must pair. Objects and instances only move their own counts, which the
    // unload and shutdown checks read.
    std::atomic<int> startups { 0 };
    std::atomic<int> liveObjects { 0 };
    std::atomic<int> liveInstances { 0 };
} // namespace

Result AaxModule::startup()
{
    // fetch_add returns the old count, so 0 marks the first of nested startups.
    if (startups.fetch_add (1, std::memory_order_relaxed) == 0)
    {
        juce::initialiseJuce_GUI();
        juce::MessageManager::getInstance();
    }

    return resultOk;
}

Result AaxModule::shutdown()
{
    const int running = startups.load (std::memory_order_relaxed);

    if (running == 0)
        return resultUnexpected;

    // Living instances block only the last shutdown: with two startups, the first shutdown still
    // succeeds and leaves 1.
    if (running == 1 && liveInstances.load (std::memory_order_relaxed) > 0)
        return resultFailed;

    if (startups.fetch_sub (1, std::memory_order_relaxed) == 1)
        juce::shutdownJuce_GUI();

    return resultOk;
}

bool AaxModule::isStarted() noexcept
{
    return startups.load (std::memory_order_relaxed) > 0;
}

bool AaxModule::canUnload() noexcept
{
    return liveObjects.load (std::memory_order_relaxed) == 0;
}

void AaxModule::objectCreated() noexcept
{
    liveObjects.fetch_add (1, std::memory_order_relaxed);
}

void AaxModule::objectDestroyed() noexcept
{
    liveObjects.fetch_sub (1, std::memory_order_relaxed);
}

void AaxModule::instanceCreated() noexcept
{
    liveInstances.fetch_add (1, std::memory_order_relaxed);
}

void AaxModule::instanceDestroyed() noexcept
{
    liveInstances.fetch_sub (1, std::memory_order_relaxed);
}

} // namespace corvane::aax
