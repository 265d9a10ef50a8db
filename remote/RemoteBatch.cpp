// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemoteBatch.h"

namespace corvane
{

void RemoteBatch::append (RemoteBatch&& later)
{
    for (auto& [serial, change] : later.changes)
        changes[serial].mergeFrom (change);

    // A flood of questions gets answers up to the limit per turn; the messages that asked
    // them were counted when they arrived.
    for (auto& query : later.queries)
        if (queries.size() < maxQueries)
            queries.push_back (std::move (query));

    for (auto& bundle : later.scheduled)
        scheduled.push_back (std::move (bundle));

    received += later.received;
    ignored += later.ignored;
}

} // namespace corvane
