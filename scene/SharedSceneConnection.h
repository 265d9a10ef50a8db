// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SharedSceneSegment.h"
#include "SharedSceneView.h"

#include <cstdint>
#include <memory>
#include <string>

/** A process's way into the shared scene: the segment of a group, mapped once it can be, and
    looked at again every couple of seconds while it cannot be used (not set up yet, another
    version's, not openable). Not locked: its owner keeps it under a lock of its own.
*/
class SharedSceneConnection
{
public:
    explicit SharedSceneConnection (std::string group);

    /** The view while the segment is usable, else null. `justReady` is set when it has become
        usable in this call (its owner publishes everything again then). */
    SharedSceneView* viewAt (std::uint64_t nowMs, bool* justReady = nullptr);

    /** The view as it is, usable or not (null when nothing is mapped). */
    SharedSceneView* currentView() const noexcept { return view.get(); }

    SharedSceneView::State getState() const noexcept { return state; }

    /** Why the segment is not mapped, if it was tried and could not be; empty otherwise. */
    std::string getProblem() const;

    /** Unmaps the segment; the next viewAt opens it again. */
    void close();

    /** Another group; only while closed. */
    void setGroup (std::string newGroup) { group = std::move (newGroup); }

    /** True, and `last` moved on, when a task done every `everyMs` is due again. */
    static bool isDue (std::uint64_t& last, std::uint64_t nowMs, std::uint64_t everyMs) noexcept
    {
        if (nowMs - last < everyMs)
            return false;

        last = nowMs;
        return true;
    }

    /** A fresh id for a record: random, never 0, and with the top bit clear (the scene window's
        mark of another process's source). */
    static std::uint64_t freshId (std::uint32_t processId);

private:
    static constexpr std::uint64_t retryOpenMs = 2000;

    std::string group;
    std::unique_ptr<SharedSceneSegment> segment;
    std::unique_ptr<SharedSceneView> view;
    SharedSceneView::State state = SharedSceneView::State::notReady;
    std::uint64_t lastOpenMs = 0;
};
