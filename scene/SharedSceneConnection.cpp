// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SharedSceneConnection.h"

#include <random>

// Opens a group's segment on demand and hands out its view only while prepare() has reported
// ready, retrying by the caller's clock.
SharedSceneConnection::SharedSceneConnection (std::string groupToJoin)
    : group (std::move (groupToJoin))
{
}

SharedSceneView* SharedSceneConnection::viewAt (std::uint64_t nowMs, bool* justReady)
{
    if (justReady != nullptr)
        *justReady = false;

    // The first call tries at once; after a failure at 5000, the next try comes from 7000 on.
    if (state != SharedSceneView::State::ready && (segment == nullptr || nowMs - lastOpenMs >= retryOpenMs))
    {
        lastOpenMs = nowMs;

        if (segment == nullptr || !segment->isOpen())
        {
            // The view works on the segment's memory, so it goes first.
            view.reset();
            segment = std::make_unique<SharedSceneSegment> (group);

            if (segment->isOpen())
                view = std::make_unique<SharedSceneView> (segment->data(), segment->size());
        }

        state = view != nullptr ? view->prepare() : SharedSceneView::State::unrecognised;

        if (justReady != nullptr)
            *justReady = state == SharedSceneView::State::ready;
    }

    return state == SharedSceneView::State::ready ? view.get() : nullptr;
}

std::string SharedSceneConnection::getProblem() const
{
    return segment != nullptr && !segment->isOpen() ? segment->getProblem() : std::string();
}

void SharedSceneConnection::close()
{
    view.reset();
    segment.reset();
    // Left at ready, viewAt would skip reopening and keep returning null.
    state = SharedSceneView::State::notReady;
}

std::uint64_t SharedSceneConnection::freshId (std::uint32_t processId)
{
    static thread_local std::mt19937_64 random (((std::uint64_t) std::random_device {}() << 32) ^ std::random_device {}() ^ processId);
    // Masking leaves 0 for a draw of 0 or of the top bit alone; both become 1.
    const auto id = random() & ~(1ull << 63);
    return id != 0 ? id : 1;
}
