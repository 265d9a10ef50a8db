// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "InstanceChange.h"
#include "InstanceValues.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace corvane
{

/** The objects remote control serves: every source of the scene of the whole computer, this
    process's instances and those of every other Corvane process of the user, in the order in
    which they joined the scene (with no other process there: this process's own order). Each is
    named by its serial; another process's are reached through the shared scene's slots, which
    their owners apply on their own message threads, through their hosts.
*/
struct RemoteObjects
{
    /** The serials of object 1, 2, ... in order; message thread. */
    static std::vector<juce::uint64> serials();

    /** The object's values now, or nothing once it has gone; message thread. */
    static std::optional<InstanceValues> valuesOf (juce::uint64 serial);

    /** Makes the change on the object, wherever it lives; message thread. */
    static void apply (juce::uint64 serial, const InstanceChange& change);
};

} // namespace corvane
