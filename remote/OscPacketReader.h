// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_osc/juce_osc.h>

#include <string_view>
#include <vector>

namespace corvane
{

/** Reads one UDP datagram as an OSC 1.0 packet, checking every byte before anything is read
    from it: a message or a bundle, nothing left over, every size and padding consistent and
    4-byte aligned, addresses and type tags printable ASCII, text arguments valid UTF-8, and
    bundles nested at most maxBundleDepth deep. A datagram that fails any check is refused
    whole, before the visitor hears of any of it.

    The packet is handed on as it is read, message by message, with no tree of objects built
    and nothing copied but the arguments: checking and reading each take one pass, so the work
    is linear in the datagram's size whatever it holds.
*/
class OscPacketReader
{
public:
    /** The largest datagram UDP over IPv4 can carry. */
    static constexpr size_t maxPacketSize = 65507;

    /** A bundle inside this many bundles refuses the datagram. */
    static constexpr int maxBundleDepth = 16;

    /** A message with more arguments than this is handed on with only the first
        maxArguments + 1 of them: enough to tell that it has too many for any use here.
    */
    static constexpr size_t maxArguments = 16;

    using Arguments = std::vector<juce::OSCArgument>;

    /** What a packet holds, in the order it holds it. */
    class Visitor
    {
    public:
        virtual ~Visitor() = default;

        /** One message: its address (printable ASCII) and arguments. */
        virtual void message (std::string_view address, const Arguments& arguments) = 0;

        /** A bundle, with its time tag and its bytes (a packet of its own, which read() takes
            again later); true to have its elements read now.
        */
        virtual bool bundle (juce::uint64 timeTag, std::string_view bytes) = 0;
    };

    /** Checks the datagram and, when it is well formed, reads it to the visitor. */
    static bool read (const void* data, size_t size, Visitor& visitor);

    static bool isWellFormed (const void* data, size_t size);
};

} // namespace corvane
