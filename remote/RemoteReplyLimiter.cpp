// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemoteReplyLimiter.h"

#include <algorithm>

namespace corvane
{
namespace
{
    int paddedTextSize (int length)
    {
        return (length + 4) & ~3; // the text, its terminator, zeros to a multiple of 4
    }
} // namespace

bool RemoteReplyLimiter::Bucket::take (double rate, double now)
{
    if (tokens < 0.0)
        tokens = rate;
    else
        tokens = std::min (rate, tokens + std::max (0.0, now - last) * rate);

    last = now;

    if (tokens < 1.0)
        return false;

    tokens -= 1.0;
    return true;
}

bool RemoteReplyLimiter::allow (const RemoteQueryRequest& query, int bytes, bool toFeedback, double now)
{
    // A question that came in no datagram has an allowance of its own, of no bytes.
    DatagramAllowance alone (0, 0, 0);
    auto& datagram = query.allowance != nullptr ? *query.allowance : alone;

    if (datagram.replies >= maxRepliesPerDatagram)
        return false;

    const bool remoteAsker = !toFeedback && !isLoopback (query.senderHost);

    if (remoteAsker && datagram.replies > 0 && datagram.replyBytes + bytes > datagram.size)
        return false;

    if (remoteAsker && !remote.take (maxRemoteRepliesPerSecond, now))
        return false;

    if (!all.take (maxRepliesPerSecond, now))
        return false;

    ++datagram.replies;
    datagram.replyBytes += bytes;
    return true;
}

int RemoteReplyLimiter::sizeOf (const juce::OSCMessage& message)
{
    int size = paddedTextSize (message.getAddressPattern().toString().getNumBytesAsUTF8()) + paddedTextSize (1 + message.size());

    for (const auto& argument : message)
    {
        if (argument.isString())
            size += paddedTextSize ((int) argument.getString().getNumBytesAsUTF8());
        else if (argument.isBlob())
            size += 4 + ((int) argument.getBlob().getSize() + 3) / 4 * 4;
        else
            size += 4;
    }

    return size;
}

bool RemoteReplyLimiter::isLoopback (const juce::String& host)
{
    return host.startsWith ("127.");
}

} // namespace corvane
