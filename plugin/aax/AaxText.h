// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AaxInterface.h"

#include <cstring>

namespace corvane::aax
{

/** Copies text and its terminating zero into a host's buffer, or nothing if it does not fit. */
inline Result copyText (const char* text, char* buffer, std::int32_t capacity) noexcept
{
    if (buffer == nullptr)
        return resultNullPointer;

    const auto length = std::strlen (text);

    if (capacity <= 0 || length >= (std::size_t) capacity)
        return resultBufferTooSmall;

    std::memcpy (buffer, text, length + 1);
    return resultOk;
}

} // namespace corvane::aax
