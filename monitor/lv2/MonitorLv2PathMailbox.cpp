// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/lv2/MonitorLv2PathMailbox.h"

#include <cstring>

namespace corvane::monitor::lv2
{

// Passes one text at a time between two threads through a single slot: put fills it and raises the
// flag with release order, take sees the flag with acquire order, copies and lowers it. Either
// returns false at once when it is not its turn.
bool MonitorLv2PathMailbox::put (const char* text, std::size_t length, uint32_t tag, uint32_t flags) noexcept
{
    // With capacity 4096, 4095 bytes is the longest text that leaves room for the NUL.
    if (length >= capacity || full.load (std::memory_order_acquire))
        return false;

    if (length > 0)
        std::memcpy (letter.text.data(), text, length);

    letter.text[length] = '\0';
    letter.length = length;
    letter.tag = tag;
    letter.flags = flags;
    full.store (true, std::memory_order_release);
    return true;
}

bool MonitorLv2PathMailbox::take (Letter& into) noexcept
{
    if (!full.load (std::memory_order_acquire))
        return false;

    std::memcpy (into.text.data(), letter.text.data(), letter.length + 1);
    into.length = letter.length;
    into.tag = letter.tag;
    into.flags = letter.flags;
    full.store (false, std::memory_order_release);
    return true;
}

} // namespace corvane::monitor::lv2
