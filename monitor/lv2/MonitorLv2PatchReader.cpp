// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/lv2/MonitorLv2PatchReader.h"

#include <cstring>

namespace corvane::monitor::lv2
{

// Sorts one atom into a patch:Set of the HRTF path, a patch:Get that covers it, or other, which
// read skips. It checks the atom's type and size first, then collects the property and value
// atoms, and only then judges what they mean. The returned path points into the atom itself, so it
// lasts no longer than the host's buffer.
MonitorLv2PatchReader::Message MonitorLv2PatchReader::readMessage (const LV2_Atom& atom, const MonitorLv2Uris& uris) noexcept
{
    Message message;

    const bool isObject = atom.type == uris.atomObject || atom.type == uris.atomBlank || atom.type == uris.atomResource;

    if (!isObject || atom.size < sizeof (LV2_Atom_Object_Body))
        return message;

    const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&atom);

    if (object->body.otype != uris.patchSet && object->body.otype != uris.patchGet)
        return message;

    // The properties, each checked to lie within the object.
    const auto* properties = reinterpret_cast<const uint8_t*> (&object->body + 1);
    // Cannot wrap, as the size was checked above. The 64-bit type keeps the offset sums below from
    // overflowing on a huge 32-bit size.
    const uint64_t size = atom.size - sizeof (LV2_Atom_Object_Body);
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;

    for (uint64_t offset = 0; offset + sizeof (LV2_Atom_Property_Body) <= size;)
    {
        const auto* body = reinterpret_cast<const LV2_Atom_Property_Body*> (properties + offset);

        // The loop condition guarantees that the header fits, so the subtraction stays at zero or
        // above. With size 40 and offset 24, the 16-byte header leaves 0 bytes, and a value of 1
        // byte is refused.
        if (body->value.size > size - offset - sizeof (LV2_Atom_Property_Body))
            return message;

        if (body->key == uris.patchProperty)
            property = &body->value;
        else if (body->key == uris.patchValue)
            value = &body->value;

        // Values are padded to 8 bytes: a 4-byte URID moves the offset by 16 + 8 = 24.
        offset += sizeof (LV2_Atom_Property_Body) + padded (body->value.size);
    }

    // Zero is not a URID a map gives out, so a patch:Set that names no property fails the
    // comparison with uris.hrtf.
    uint32_t propertyId = 0;

    if (property != nullptr)
    {
        if (property->type != uris.atomUrid || property->size != sizeof (uint32_t))
            return message;

        propertyId = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
    }

    if (object->body.otype == uris.patchGet)
    {
        // No property: every property, ours among them.
        if (property == nullptr || propertyId == uris.hrtf)
            message.kind = Message::getHrtf;

        return message;
    }

    if (propertyId != uris.hrtf || value == nullptr || value->type != uris.atomPath)
        return message;

    const auto* text = reinterpret_cast<const char*> (value + 1);

    if (!isPath (text, value->size))
        return message;

    message.kind = Message::setHrtf;
    message.path = text;
    message.length = value->size - 1;
    return message;
}

bool MonitorLv2PatchReader::isPath (const void* text, uint32_t size) noexcept
{
    if (text == nullptr || size == 0 || size > MonitorLv2Uris::maxPathBytes)
        return false;

    const auto* chars = static_cast<const char*> (text);

    // The last byte must be the only NUL, so the length taken from the size agrees with what C
    // string functions see.
    if (chars[size - 1] != '\0' || std::memchr (chars, '\0', size - 1) != nullptr)
        return false;

    // Size 1 is the NUL alone, the empty path.
    return size == 1 || chars[0] == '/';
}

} // namespace corvane::monitor::lv2
