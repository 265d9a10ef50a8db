// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/lv2/MonitorLv2PatchWriter.h"

#include <cstring>

namespace corvane::monitor::lv2
{

namespace
{
    // Builds the notify port's sequence in the host's own buffer: begin empties it and notes its
    // capacity, then writeHrtf appends a patch:Set event if it still fits. The sequence atom's
    // size holds the capacity when begin is called and the bytes written from then on, so begin
    // has to come first in each run. Sizes are rounded up to 8 bytes, as atoms in a sequence
    // require.
    constexpr uint32_t padded (uint32_t size) noexcept { return (size + 7u) & ~7u; }

    // An object of two properties: patch:property (a URID) and patch:value (the path).
    uint32_t objectBodyBytes (uint32_t pathLength) noexcept
    {
        // For a path of 10 characters: 8 + 16 + 8 + 16 + 16 = 64 bytes, and 80 with the event
        // header that messageBytes adds.
        return (uint32_t) sizeof (LV2_Atom_Object_Body) + (uint32_t) sizeof (LV2_Atom_Property_Body) + padded ((uint32_t) sizeof (uint32_t)) + (uint32_t) sizeof (LV2_Atom_Property_Body) + padded (pathLength + 1);
    }
} // namespace

void MonitorLv2PatchWriter::begin (LV2_Atom_Sequence* port, const MonitorLv2Uris& uriSet) noexcept
{
    // Cleared first, so that without a usable port writeHrtf returns false instead of writing into
    // an earlier run's buffer.
    sequence = nullptr;

    if (port == nullptr || !uriSet.isValid() || port->atom.size < sizeof (LV2_Atom_Sequence_Body))
        return;

    sequence = port;
    // Must be read before the size is overwritten below.
    room = port->atom.size;
    uris = &uriSet;
    sequence->atom.type = uris->atomSequence;
    sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
}

uint32_t MonitorLv2PatchWriter::messageBytes (uint32_t pathLength) noexcept
{
    return (uint32_t) sizeof (LV2_Atom_Event) + objectBodyBytes (pathLength);
}

bool MonitorLv2PatchWriter::writeHrtf (const char* path, uint32_t length) noexcept
{
    if (sequence == nullptr || length >= MonitorLv2Uris::maxPathBytes)
        return false;

    const uint32_t used = sequence->atom.size;
    const uint32_t bytes = messageBytes (length);

    // Used never exceeds room, so this cannot wrap. With room 100 and 8 used, an 80-byte message
    // fits; a second finds 12 bytes left and is refused.
    if (bytes > room - used)
        return false;

    auto* at = reinterpret_cast<uint8_t*> (&sequence->body) + used;
    // The zeros supply the path's closing NUL, the padding and the property fields not set below.
    std::memset (at, 0, bytes);

    auto* event = reinterpret_cast<LV2_Atom_Event*> (at);
    event->time.frames = 0;
    event->body.type = uris->atomObject;
    event->body.size = objectBodyBytes (length);

    auto* object = reinterpret_cast<LV2_Atom_Object*> (&event->body);
    object->body.id = 0;
    object->body.otype = uris->patchSet;

    auto* property = reinterpret_cast<LV2_Atom_Property_Body*> (&object->body + 1);
    property->key = uris->patchProperty;
    property->value.type = uris->atomUrid;
    property->value.size = sizeof (uint32_t);
    const uint32_t id = uris->hrtf;
    std::memcpy (property + 1, &id, sizeof (id));

    auto* value = reinterpret_cast<LV2_Atom_Property_Body*> (reinterpret_cast<uint8_t*> (property + 1) + padded ((uint32_t) sizeof (uint32_t)));
    value->key = uris->patchValue;
    value->value.type = uris->atomPath;
    value->value.size = length + 1;

    if (length > 0)
        std::memcpy (value + 1, path, length);

    // Raised last, so a refused message leaves the sequence as it was.
    sequence->atom.size = used + bytes;
    return true;
}

} // namespace corvane::monitor::lv2
