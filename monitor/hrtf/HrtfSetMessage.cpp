// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/HrtfSetMessage.h"

#include "monitor/hrtf/DisplayText.h"
#include "monitor/hrtf/SofaLimits.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace corvane::monitor
{

namespace
{
    constexpr std::uint32_t magic = 0x73487643; // "CvHs" read as a little-endian word
    constexpr std::uint32_t version = 1;
    constexpr std::uint32_t kindSet = 1, kindRefusal = 2;
    // A name or a refusal of at most its code points, four bytes each.
    constexpr std::size_t maxTextBytes = 4 * sofaLimits::maxErrorLength;

    // Copied to and from the message as raw bytes, so its layout is the wire format: six 4-byte
    // fields fill 24 bytes and the double follows at offset 24, which makes 32 without padding.
    struct Header
    {
        std::uint32_t magic, version, kind, textBytes, directions, taps;
        double sampleRate;
    };

    static_assert (sizeof (Header) == HrtfSetMessage::headerSize);

    // Copied rather than cast, since the bytes need not be aligned for a double. The caller must
    // supply headerSize bytes.
    Header readHeader (const unsigned char* bytes) noexcept
    {
        Header header;
        std::memcpy (&header, bytes, sizeof header);
        return header;
    }

    /** The body's size, or nothing when the header is not within the reader's limits. */
    std::optional<std::size_t> checkedBodySize (const Header& header) noexcept
    {
        if (header.magic != magic || header.version != version || header.textBytes == 0 || header.textBytes > maxTextBytes)
            return std::nullopt;

        if (header.kind == kindRefusal)
        {
            // A refusal has one valid form, with all counts zero; a NaN rate also fails this
            // comparison.
            if (header.directions != 0 || header.taps != 0 || header.sampleRate != 0.0)
                return std::nullopt;

            return (std::size_t) header.textBytes;
        }

        if (header.kind != kindSet)
            return std::nullopt;

        // The product is formed in 64 bits so that large counts can't wrap around and slip under
        // the limit.
        if (header.directions < (std::uint32_t) sofaLimits::minDirections || header.directions > (std::uint32_t) sofaLimits::maxDirections || header.taps == 0 || header.taps > (std::uint32_t) sofaLimits::maxTaps || (std::uint64_t) header.directions * 2 * header.taps > (std::uint64_t) sofaLimits::maxSamples)
            return std::nullopt;

        if (!(header.sampleRate >= sofaLimits::minSampleRate && header.sampleRate <= sofaLimits::maxSampleRate))
            return std::nullopt;

        // For a 10-byte name, 100 directions and 256 taps this is 10 + 1600 + 204800 = 206410
        // bytes.
        return (std::size_t) header.textBytes + (std::size_t) header.directions * 2 * sizeof (double) + (std::size_t) header.directions * 2 * header.taps * sizeof (float);
    }

    SofaReader::Result damaged()
    {
        return {};
    }
} // namespace

std::vector<unsigned char> HrtfSetMessage::encode (const SofaReader::Result& result)
{
    const auto& set = result.set;
    // Already one line each; cut to the limits decode checks, so that a long one still passes.
    auto text = result.ok ? DisplayText::oneLine (set.name, sofaLimits::maxNameLength)
                          : DisplayText::oneLine (result.error, sofaLimits::maxErrorLength);

    if (text.empty())
        text = result.ok ? "SOFA set" : "Corvane Monitor could not read this file.";
    const auto directions = result.ok ? (std::size_t) set.numDirections() : 0;
    const auto taps = result.ok ? (std::size_t) set.taps : 0;

    Header header { magic, version, result.ok ? kindSet : kindRefusal, (std::uint32_t) text.size(), (std::uint32_t) directions, (std::uint32_t) taps, result.ok ? set.sampleRate : 0.0 };

    // The counts in the header and the real size of responses must agree (directions x 2 x taps),
    // or decode will refuse the message for its length.
    std::vector<unsigned char> bytes (headerSize + text.size() + directions * 2 * sizeof (double) + set.responses.size() * sizeof (float) * (result.ok ? 1 : 0));
    auto* out = bytes.data();
    std::memcpy (out, &header, headerSize);
    out += headerSize;
    std::memcpy (out, text.data(), text.size());
    out += text.size();

    // The set keeps azimuths and elevations in separate vectors; the message interleaves them in
    // pairs.
    for (std::size_t d = 0; d < directions; ++d)
    {
        const double pair[] = { set.azimuth[d], set.elevation[d] };
        std::memcpy (out, pair, sizeof pair);
        out += sizeof pair;
    }

    if (result.ok && !set.responses.empty())
        std::memcpy (out, set.responses.data(), set.responses.size() * sizeof (float));

    return bytes;
}

// Lets a receiver that has read only the header learn how much more to read, before it allocates
// anything for the body.
std::optional<std::size_t> HrtfSetMessage::bodySize (const unsigned char* header) noexcept
{
    return checkedBodySize (readHeader (header));
}

SofaReader::Result HrtfSetMessage::decode (const unsigned char* bytes, std::size_t size)
{
    if (bytes == nullptr || size < headerSize)
        return damaged();

    const auto header = readHeader (bytes);
    const auto body = checkedBodySize (header);

    // The length must match exactly, so both a truncated message and one with extra bytes are
    // refused. Every read below relies on this check to stay within the buffer.
    if (!body || size != headerSize + *body)
        return damaged();

    const auto* in = bytes + headerSize;
    std::string text (reinterpret_cast<const char*> (in), header.textBytes);
    in += header.textBytes;

    SofaReader::Result result;

    if (header.kind == kindRefusal)
    {
        if (!DisplayText::isOneLine (text, sofaLimits::maxErrorLength))
            return damaged();

        // Returned with ok left unset: the message was valid, but what it holds is a failure.
        result.error = std::move (text);
        return result;
    }

    if (!DisplayText::isOneLine (text, sofaLimits::maxNameLength))
        return damaged();

    auto& set = result.set;
    set.name = std::move (text);
    set.sampleRate = header.sampleRate;
    set.taps = (int) header.taps;
    set.azimuth.resize (header.directions);
    set.elevation.resize (header.directions);

    for (std::uint32_t d = 0; d < header.directions; ++d)
    {
        double pair[2];
        std::memcpy (pair, in, sizeof pair);
        in += sizeof pair;

        // Azimuth need only be finite, so 270 and -90 both pass; elevation must lie from -90 to
        // 90, and the negated test refuses NaN as well.
        if (!std::isfinite (pair[0]) || !(pair[1] >= -90.0 && pair[1] <= 90.0))
            return damaged();

        set.azimuth[d] = pair[0];
        set.elevation[d] = pair[1];
    }

    set.responses.resize ((std::size_t) header.directions * 2 * header.taps);
    std::memcpy (set.responses.data(), in, set.responses.size() * sizeof (float));
    // A set needs at least one non-zero sample: one that is silent throughout is refused, as is
    // one with a NaN or an infinity.
    bool heard = false;

    for (auto value : set.responses)
    {
        if (!std::isfinite (value))
            return damaged();

        heard = heard || value != 0.0f;
    }

    if (!heard)
        return damaged();

    // Set last, once every check has passed; the earlier exits return a fresh result, so a
    // half-filled set never leaves this function.
    result.ok = true;
    return result;
}

} // namespace corvane::monitor
