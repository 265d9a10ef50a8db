// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/HrtfStateChunk.h"

#include "monitor/BinauralFilterFile.h"
#include "monitor/LittleEndian.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace corvane::monitor
{

namespace
{
    using namespace littleEndian;

    // Turns a user's HRTF description and its designed filters into one byte block for a project,
    // and back. Writing lays down a 64-byte header, then the name, path and filter bytes with
    // nothing between them, so the header's three counts alone tell where each part starts.
    // Reading checks identity, version, ranges, sizes, text and filters in that order. Its fixed
    // offsets mirror the order of writing, so the two must change together.
    constexpr char magic[4] { 'C', 'V', 'M', 'H' };

    /** Whether text is well-formed UTF-8 without control characters (shortest forms only, no
        surrogates), as the editor will show it. */
    bool isPlainUtf8 (const unsigned char* text, std::size_t size)
    {
        for (std::size_t i = 0; i < size;)
        {
            const unsigned char lead = text[i];

            if (lead < 0x20 || lead == 0x7f)
                return false;

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            // How many bytes follow the lead. 0x80 to 0xc1 give -1: they are continuation bytes,
            // or leads that could only begin an overlong form.
            const int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2
                                             : lead >= 0xc2   ? 1
                                                              : -1;

            if (extra < 0 || lead > 0xf4 || i + (std::size_t) extra >= size)
                return false;

            // Keeps the lead's payload bits. For 0xc3 0xa9, extra is 1 and the mask 0x1f, which
            // leaves 3; the loop then makes (3 << 6) | 0x29 = 0xe9.
            uint32_t code = lead & (0x3f >> extra);

            for (int k = 1; k <= extra; ++k)
            {
                const unsigned char next = text[i + (std::size_t) k];

                if ((next & 0xc0) != 0x80)
                    return false;

                code = (code << 6) | (next & 0x3f);
            }

            const uint32_t least[] { 0, 0x80, 0x800, 0x10000 };

            // 0xe0 0x80 0x80 decodes to 0, below the 0x800 a three-byte form must reach, so it is
            // refused as overlong. The last range is the C1 control characters, which the lead
            // byte tests do not catch.
            if (code < least[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || (code >= 0x80 && code < 0xa0))
                return false;

            i += (std::size_t) extra + 1;
        }

        return true;
    }
} // namespace

std::vector<unsigned char> HrtfStateChunk::write() const
{
    const auto filterBytes = BinauralFilterFile::write (filters);
    std::vector<unsigned char> bytes (magic, magic + 4);
    putWord (bytes, version);
    putFloat (bytes, source.coverage);
    putFloat (bytes, source.lowestElevation);
    putFloat (bytes, source.highestElevation);
    bytes.insert (bytes.end(), source.hash.begin(), source.hash.end());
    putWord (bytes, (uint32_t) source.name.size());
    putWord (bytes, (uint32_t) source.path.size());
    putWord (bytes, (uint32_t) filterBytes.size());
    bytes.insert (bytes.end(), source.name.begin(), source.name.end());
    bytes.insert (bytes.end(), source.path.begin(), source.path.end());
    bytes.insert (bytes.end(), filterBytes.begin(), filterBytes.end());
    return bytes;
}

HrtfStateChunk::ReadResult HrtfStateChunk::read (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    // The size test comes before any field is read, since the offsets below reach up to byte 63.
    if (bytes == nullptr || size < headerSize || std::memcmp (bytes, magic, sizeof (magic)) != 0)
        return { false, "the saved HRTF is not Corvane Monitor's" };

    if (getWord (bytes + 4) != version)
        return { false, "the saved HRTF is of version " + std::to_string (getWord (bytes + 4)) + ", which this Corvane Monitor cannot read" };

    HrtfSource read;
    read.builtIn = false;
    read.coverage = getFloat (bytes + 8);
    read.lowestElevation = getFloat (bytes + 12);
    read.highestElevation = getFloat (bytes + 16);
    std::memcpy (read.hash.data(), bytes + 20, read.hash.size());
    const std::size_t nameBytes = getWord (bytes + 52), pathBytes = getWord (bytes + 56), filterBytes = getWord (bytes + 60);

    const auto inRange = [] (float value, float low, float high)
    { return std::isfinite (value) && value >= low && value <= high; };

    // The lowest elevation is the lower bound for the highest, so a reversed pair is refused; NaN
    // fails isfinite.
    if (!inRange (read.coverage, 0.0f, 1.0f) || !inRange (read.lowestElevation, -90.0f, 90.0f) || !inRange (read.highestElevation, read.lowestElevation, 90.0f))
        return { false, "the saved HRTF's description is out of range" };

    // Each count is held to its limit before the sum is made, so the sum cannot wrap. Trailing
    // bytes are refused as well as missing ones.
    if (nameBytes > maxNameBytes || pathBytes > maxPathBytes || filterBytes > maxFilterBytes || size != headerSize + nameBytes + pathBytes + filterBytes)
        return { false, "the saved HRTF's size does not match its contents" };

    const unsigned char* name = bytes + headerSize;
    const unsigned char* path = name + nameBytes;

    if (!isPlainUtf8 (name, nameBytes) || !isPlainUtf8 (path, pathBytes))
        return { false, "the saved HRTF's name is not plain text" };

    read.name.assign ((const char*) name, nameBytes);
    read.path.assign ((const char*) path, pathBytes);

    auto parsed = BinauralFilterFile::parse (path + pathBytes, filterBytes);

    if (!parsed.ok)
        return { false, "the saved HRTF's filters cannot be used (" + parsed.error + ")" };

    // Nothing above writes to a member, so each early return leaves the chunk as it was.
    source = std::move (read);
    filters = std::move (parsed.filters);
    return { true, {} };
}

} // namespace corvane::monitor
