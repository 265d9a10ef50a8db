// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WavFileCheck.h"

namespace corvane::render
{

namespace
{
    constexpr juce::uint32 tag (const char (&name)[5]) noexcept
    {
        return (juce::uint32) (unsigned char) name[0] | (juce::uint32) (unsigned char) name[1] << 8 | (juce::uint32) (unsigned char) name[2] << 16 | (juce::uint32) (unsigned char) name[3] << 24;
    }

    /** A chunk's name as it is written, or its number when that is not printable. */
    juce::String describeTag (juce::uint32 id)
    {
        juce::String name;

        for (int i = 0; i < 4; ++i)
        {
            const auto c = (char) ((id >> (8 * i)) & 0xff);

            if (c < 0x20 || c > 0x7e)
                return "0x" + juce::String::toHexString ((juce::int64) id).paddedLeft ('0', 8);

            name << juce::String::charToString ((juce::juce_wchar) c);
        }

        return "'" + name + "'";
    }

    juce::String damaged (const juce::String& detail)
    {
        return "the file's header is damaged (" + detail + ")";
    }

    /** Reads a format chunk of at least 16 bytes; empty when the framework can read its samples. */
    juce::String readFormat (juce::InputStream& stream, juce::int64 size, int& bytesPerFrame)
    {
        auto formatTag = (juce::uint32) (juce::uint16) stream.readShort();
        const auto channels = (int) (juce::uint16) stream.readShort();
        const auto sampleRate = (juce::uint32) stream.readInt();
        stream.skipNextBytes (6); // bytes per second, block alignment
        const auto bits = (int) (juce::uint16) stream.readShort();

        if (formatTag == 0xfffe)
        {
            if (size < 40)
                return damaged ("its extensible format chunk is too short");

            stream.skipNextBytes (8);                    // extension size, valid bits, channel mask
            formatTag = (juce::uint32) stream.readInt(); // the first field of the sub-format's GUID
        }

        if (channels == 0)
            return damaged ("its format has no channels");

        if (sampleRate == 0)
            return damaged ("its format has a sample rate of 0");

        if (formatTag != 1 && formatTag != 3)
            return "its samples are in a coded format (WAV format 0x" + juce::String::toHexString ((int) formatTag) + "), which corvane-render does not read: convert it to PCM or float";

        const bool bitsReadable = formatTag == 1 ? (bits == 8 || bits == 16 || bits == 24 || bits == 32)
                                                 : (bits == 32 || bits == 64);

        if (!bitsReadable)
            return "its samples have " + juce::String (bits) + " bits, which corvane-render does not read";

        bytesPerFrame = channels * bits / 8;
        return {};
    }
} // namespace

bool WavFileCheck::looksLikeWav (juce::InputStream& stream)
{
    if (!stream.setPosition (0))
        return false;

    const auto riff = (juce::uint32) stream.readInt();
    stream.skipNextBytes (4);
    const auto wave = (juce::uint32) stream.readInt();
    return (riff == tag ("RIFF") || riff == tag ("RF64")) && wave == tag ("WAVE");
}

juce::String WavFileCheck::findProblem (juce::InputStream& stream, juce::int64& frames)
{
    frames = 0;
    const auto fileSize = stream.getTotalLength();

    if (fileSize < 12 || !stream.setPosition (0))
        return damaged ("it is shorter than a WAV header");

    const bool rf64 = (juce::uint32) stream.readInt() == tag ("RF64");
    const auto riffSize = (juce::int64) (juce::uint32) stream.readInt();
    stream.skipNextBytes (4);

    // The framework reads chunks up to the end the RIFF size gives, never past the file's.
    auto end = juce::jmin (fileSize, riffSize + 8);
    juce::int64 position = 12;
    juce::int64 rf64DataSize = 0;

    if (rf64)
    {
        // RF64 keeps its sizes in a ds64 chunk first.
        const auto id = (juce::uint32) stream.readInt();
        const auto size = (juce::int64) (juce::uint32) stream.readInt();

        if (id != tag ("ds64") || size < 28 || 20 + size > fileSize)
            return damaged ("an RF64 file without a whole ds64 chunk");

        const auto riffSize64 = stream.readInt64();
        rf64DataSize = stream.readInt64();

        if (riffSize64 < 0 || rf64DataSize < 0)
            return damaged ("its ds64 chunk gives a size beyond 8 EB");

        end = juce::jmin (fileSize, riffSize64 + 8);
        position = 20 + size + (size & 1);
    }

    int bytesPerFrame = 0;
    bool haveData = false;

    for (int chunk = 0; position + 8 <= end; ++chunk)
    {
        if (chunk == maxChunks)
            return damaged ("more than " + juce::String (maxChunks) + " chunks");

        stream.setPosition (position);
        const auto id = (juce::uint32) stream.readInt();
        auto size = (juce::int64) (juce::uint32) stream.readInt();
        const auto start = position + 8;

        if (id == tag ("data"))
        {
            if (rf64)
                size = rf64DataSize;

            if (bytesPerFrame == 0)
                return damaged ("no format chunk before the audio data");

            frames = size / bytesPerFrame;

            if (start + size > fileSize)
                return "the file is cut short: its header promises " + juce::String (frames) + " frames, the file holds " + juce::String ((fileSize - start) / bytesPerFrame);

            haveData = true;
        }
        else if (start + size > fileSize)
        {
            // The framework sizes its buffers for metadata by these headers: none may claim more than the file has.
            return damaged ("its " + describeTag (id) + " chunk runs past the end of the file");
        }
        else if (id == tag ("fmt "))
        {
            if (size < 16)
                return damaged ("its format chunk is too short");

            const auto problem = readFormat (stream, size, bytesPerFrame);

            if (problem.isNotEmpty())
                return problem;
        }

        // Chunks are padded to an even length; the last one's pad byte may be missing.
        position = start + size + (size & 1);
    }

    if (!haveData)
        return damaged ("no audio data chunk");

    return {};
}

} // namespace corvane::render
