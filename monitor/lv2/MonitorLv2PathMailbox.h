// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/lv2/MonitorLv2Uris.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace corvane::monitor::lv2
{

/** One path at a time from one thread to another, with two words beside it: neither side locks,
    allocates or waits, so either may be the audio thread.

    The sender fills the box only while it is empty and the receiver empties it only while it is
    full; the flag between them orders the text (a relaxed flag would not). One thread puts, one
    thread at a time takes.
*/
class MonitorLv2PathMailbox
{
public:
    static constexpr std::size_t capacity = MonitorLv2Uris::maxPathBytes;

    struct Letter
    {
        std::array<char, capacity> text {}; // NUL-terminated
        std::size_t length = 0;             // without the NUL
        uint32_t tag = 0, flags = 0;        // the sender's and receiver's own meaning
    };

    /** False, and nothing sent, when the box is full or the text (length bytes, no NUL) does not
        fit with its NUL. */
    bool put (const char* text, std::size_t length, uint32_t tag, uint32_t flags) noexcept;

    /** False when the box is empty; otherwise the letter goes into `into` and the box empties. */
    bool take (Letter& into) noexcept;

    bool isFull() const noexcept { return full.load (std::memory_order_acquire); }

private:
    Letter letter;
    std::atomic<bool> full { false };
};

} // namespace corvane::monitor::lv2
