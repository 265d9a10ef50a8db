// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <thread>

namespace corvane
{

/** Looks a host name up on a thread of its own, so that a name service that never answers
    holds up nothing else.

    A lookup cannot be interrupted. So one that is still running when its owner goes is left to
    finish on its own, with nothing of the owner's left for it to touch. Its code must stay
    loaded while it runs, and a thread cannot safely unload the code it returns into: such a
    lookup keeps this module loaded for the rest of the process (a host may unload the module
    meanwhile: the unload returns at once and the code stays, taking its memory, until the
    process ends). Only a name service that does not answer leaves a lookup running at close.
    Nobody ever waits for a lookup, and none is stopped by force. At most one lookup runs per
    owner.

    Used from one thread at a time.
*/
class BackgroundHostLookup
{
public:
    /** How a name becomes a dotted IPv4 address ("" when it cannot); may block. */
    using Lookup = juce::String (*) (const juce::String& hostName);

    explicit BackgroundHostLookup (Lookup lookup);

    /** Leaves a running lookup to finish alone. */
    ~BackgroundHostLookup();

    /** Starts looking a name up; false when a lookup is still running. */
    bool start (const juce::String& hostName);

    bool isRunning() const;

    /** The address a finished lookup found ("" for none), once; nothing while running. */
    std::optional<juce::String> takeResult();

private:
    struct Outcome;

    void finishOrLeave();

    const Lookup lookup;
    std::shared_ptr<Outcome> outcome;
    std::thread thread;
    void* modulePin = nullptr;

    JUCE_DECLARE_NON_COPYABLE (BackgroundHostLookup)
};

} // namespace corvane
