// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_osc/juce_osc.h>

#include <optional>

namespace corvane
{

/** Reads one UDP datagram as an OSC 1.0 packet, checking every byte before anything is built
    from it: a message or a bundle, nothing left over, every size and padding consistent and
    4-byte aligned, addresses and type tags printable ASCII, text arguments valid UTF-8, and
    bundles nested at most maxBundleDepth deep.

    One pass over the bytes, so the work is linear in the datagram's size whatever it holds;
    the objects built from it are at most maxBundleDepth times its size. A datagram that fails
    any check is refused whole.
*/
class OscPacketReader
{
public:
    /** The largest datagram UDP over IPv4 can carry. */
    static constexpr size_t maxPacketSize = 65507;

    /** A bundle inside this many bundles refuses the datagram. */
    static constexpr int maxBundleDepth = 16;

    /** The packet, or nothing when the bytes are not a well-formed OSC packet. */
    static std::optional<juce::OSCBundle::Element> read (const void* data, size_t size);
};

} // namespace corvane
