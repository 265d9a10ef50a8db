// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/SofaReader.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace corvane::monitor
{

/** What the isolated reader's child sends its parent: a read set or a refusal.

    Layout, in the byte order of the machine (both ends are one build on one machine):
    uint32 magic "CvHs", uint32 version (1), uint32 kind (1: a set, 2: a refusal),
    uint32 text bytes, uint32 directions, uint32 taps, float64 sample rate; then the text (the
    set's name or the refusal, UTF-8), directions x (float64 azimuth, float64 elevation) and
    directions x 2 x taps float32 (as HrtfSet holds them). A refusal has no directions or taps.

    The parent trusts none of it: the header's counts bound what it reads, and decode checks
    every field against the reader's own limits, as if the bytes came from anywhere.
*/
class HrtfSetMessage
{
public:
    static constexpr std::size_t headerSize = 32;

    static std::vector<unsigned char> encode (const SofaReader::Result& result);

    /** The bytes after this header, when it is one that decode may accept. */
    static std::optional<std::size_t> bodySize (const unsigned char* header) noexcept;

    /** The result the whole message holds; not ok, with an empty error, when it is not a valid
        message (so that a refusal from the child is told apart from damage). */
    static SofaReader::Result decode (const unsigned char* bytes, std::size_t size);
};

} // namespace corvane::monitor
