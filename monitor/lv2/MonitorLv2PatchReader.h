// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/lv2/MonitorLv2Uris.h"

#include <lv2/atom/atom.h>

#include <cstdint>

namespace corvane::monitor::lv2
{

/** Reads the patch messages a host sends on the control port: patch:Set of the HRTF property and
    patch:Get of it (or of every property).

    The host frames the sequence; everything inside it is checked before it is read: each event
    and each property within its container, the value's type and size, and the path's form.
    Whatever fails a check is skipped, the rest of the sequence is still read. No allocation,
    no lock: audio thread.
*/
class MonitorLv2PatchReader
{
public:
    struct Message
    {
        enum Kind
        {
            other,
            setHrtf,
            getHrtf
        };

        Kind kind = other;
        const char* path = nullptr; // setHrtf: NUL-terminated, in the host's buffer; empty for the built-in set
        uint32_t length = 0;        // without the NUL
    };

    /** Calls handle (const Message&) for each message of the sequence that is one of ours. */
    template<typename Handler>
    static void read (const LV2_Atom_Sequence* sequence, const MonitorLv2Uris& uris, Handler&& handle) noexcept
    {
        if (sequence == nullptr || !uris.isValid() || sequence->atom.type != uris.atomSequence || sequence->atom.size < sizeof (LV2_Atom_Sequence_Body))
            return;

        const auto* events = reinterpret_cast<const uint8_t*> (sequence + 1);
        const uint64_t size = sequence->atom.size - sizeof (LV2_Atom_Sequence_Body);

        for (uint64_t offset = 0; offset + sizeof (LV2_Atom_Event) <= size;)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (events + offset);
            const uint64_t room = size - offset - sizeof (LV2_Atom_Event);

            if (event->body.size > room)
                return;

            const auto message = readMessage (event->body, uris);

            if (message.kind != Message::other)
                handle (message);

            offset += sizeof (LV2_Atom_Event) + padded (event->body.size);
        }
    }

    /** The message an atom holds, its body (atom.size bytes) in memory after it. */
    static Message readMessage (const LV2_Atom& atom, const MonitorLv2Uris& uris) noexcept;

    /** Whether size bytes are a path we take: NUL-terminated with no NUL before, within
        MonitorLv2Uris::maxPathBytes, and absolute or empty. */
    static bool isPath (const void* text, uint32_t size) noexcept;

private:
    static uint64_t padded (uint64_t size) noexcept { return (size + 7u) & ~(uint64_t) 7u; }
};

} // namespace corvane::monitor::lv2
