// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "RemoteBatch.h"

namespace corvane
{

/** Decides which answers may be sent, so that no datagram, and no sender, can make the
    endpoint send much more than it received.

    - At most maxRepliesPerDatagram answers per datagram (bundles held for later included), and
      maxRepliesPerSecond in all.
    - An asker that is not on this computer (and not the feedback destination, which the user
      chose) is sent at most as many bytes as its datagram held, beyond the first answer, and
      all such askers together at most maxRemoteRepliesPerSecond: a forged sender address
      cannot turn the endpoint into an amplifier aimed at someone else. So a full
      `/corvane/list` is only answered on this computer or to the feedback destination.

    Used on the message thread only.
*/
class RemoteReplyLimiter
{
public:
    static constexpr int maxRepliesPerDatagram = 256;
    static constexpr double maxRepliesPerSecond = 4000.0;
    static constexpr double maxRemoteRepliesPerSecond = 100.0;

    /** Whether an answer of `bytes` to this question may go now; counts it when it may.
        `toFeedback`: it goes to the feedback destination rather than to the asker.
    */
    bool allow (const RemoteQueryRequest& query, int bytes, bool toFeedback, double nowSeconds);

    /** The bytes a message takes as a datagram. */
    static int sizeOf (const juce::OSCMessage& message);

    static bool isLoopback (const juce::String& host);

private:
    /** Allows `rate` a second, up to a second's worth at once. */
    struct Bucket
    {
        double tokens = -1.0; // full, before the first use
        double last = 0.0;

        bool take (double rate, double now);
    };

    Bucket all, remote;
};

} // namespace corvane
