// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <memory>

namespace corvane
{

/** What one datagram may still cost, spent once across everything in it whenever its parts run:
    a bundle held for its time shares the allowance of the datagram it came in, so holding parts
    back never buys more work, questions or answers.

    The handlers of the datagram and of its held bundles spend the work and the questions, on the
    receiving thread; the reply limiter spends the answers, on the message thread. Each side keeps
    to its own fields.
*/
struct DatagramAllowance
{
    DatagramAllowance (int datagramSize, size_t work, int questions)
        : size (datagramSize)
        , workLeft (work)
        , questionsLeft (questions)
    {
    }

    const int size; // the datagram's bytes

    // Receiving thread (RemoteMessageHandler).
    size_t workLeft;
    int questionsLeft;
    bool listAsked = false, statusAsked = false;

    // Message thread (RemoteReplyLimiter).
    int replies = 0;
    int replyBytes = 0;
};

} // namespace corvane
