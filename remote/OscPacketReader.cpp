// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "OscPacketReader.h"

#include <cstring>

namespace corvane
{
namespace
{
    /** Thrown inside the reader only; read() turns it into "no packet". */
    struct Malformed
    {
    };

    /** A window onto bytes that is never read past its end. */
    class Bytes
    {
    public:
        Bytes (const char* begin, size_t size)
            : data (begin)
            , remaining (size)
        {
        }

        size_t left() const { return remaining; }
        const char* position() const { return data; }

        char peek() const
        {
            need (1);
            return *data;
        }

        juce::uint32 readUint32()
        {
            need (4);
            juce::uint32 value = 0;

            for (int i = 0; i < 4; ++i)
                value = (value << 8) | (juce::uint8) data[i];

            skip (4);
            return value;
        }

        juce::uint64 readUint64()
        {
            const juce::uint64 high = readUint32();
            return (high << 32) | readUint32();
        }

        /** A zero-terminated text padded with zeros to a multiple of 4 bytes; returns its
            length without the terminator.
        */
        size_t readPaddedText (const char*& text)
        {
            const auto* end = static_cast<const char*> (std::memchr (data, 0, remaining));

            if (end == nullptr)
                throw Malformed();

            text = data;
            const auto length = (size_t) (end - data);
            skipPadded (length + 1);
            return length;
        }

        /** `length` bytes followed by zeros up to a multiple of 4. */
        void skipPadded (size_t length)
        {
            const size_t padded = (length + 3) & ~(size_t) 3;

            if (padded < length)
                throw Malformed();

            need (padded);

            for (size_t i = length; i < padded; ++i)
                if (data[i] != 0)
                    throw Malformed();

            skip (padded);
        }

        Bytes take (size_t size)
        {
            need (size);
            Bytes part (data, size);
            skip (size);
            return part;
        }

    private:
        void need (size_t size) const
        {
            if (size > remaining)
                throw Malformed();
        }

        void skip (size_t size)
        {
            data += size;
            remaining -= size;
        }

        const char* data;
        size_t remaining;
    };

    bool isPrintableAscii (char c)
    {
        return c >= 0x20 && c <= 0x7e;
    }

    /** Printable ASCII without the characters an OSC address may not hold. */
    bool isAddressCharacter (char c)
    {
        return isPrintableAscii (c) && c != ' ' && c != '#';
    }

    juce::OSCAddressPattern readAddress (Bytes& bytes)
    {
        const char* text = nullptr;
        const auto length = bytes.readPaddedText (text);

        if (length == 0 || text[0] != '/')
            throw Malformed();

        for (size_t i = 0; i < length; ++i)
            if (!isAddressCharacter (text[i]))
                throw Malformed();

        // Every character is ASCII by now, so the text is exactly these bytes.
        return juce::OSCAddressPattern (juce::String (juce::CharPointer_ASCII (text), length));
    }

    juce::OSCArgument readArgument (char type, Bytes& bytes)
    {
        switch (type)
        {
            case 'i':
                return juce::OSCArgument ((juce::int32) bytes.readUint32());

            case 'f':
            {
                const auto bits = bytes.readUint32();
                float value;
                std::memcpy (&value, &bits, sizeof (value));
                return juce::OSCArgument (value);
            }

            case 's':
            {
                const char* text = nullptr;
                const auto length = bytes.readPaddedText (text);

                if (!juce::CharPointer_UTF8::isValidString (text, (int) length))
                    throw Malformed();

                return juce::OSCArgument (juce::String::fromUTF8 (text, (int) length));
            }

            case 'b':
            {
                const auto length = (size_t) bytes.readUint32();

                if (length > bytes.left())
                    throw Malformed();

                const auto* blob = bytes.position();
                bytes.skipPadded (length);
                return juce::OSCArgument (juce::MemoryBlock (blob, length));
            }

            case 'r':
                return juce::OSCArgument (juce::OSCColour::fromInt32 (bytes.readUint32()));

            default:
                throw Malformed();
        }
    }

    juce::OSCMessage readMessage (Bytes bytes)
    {
        juce::OSCMessage message (readAddress (bytes));

        const char* types = nullptr;
        const auto length = bytes.readPaddedText (types);

        if (length == 0 || types[0] != ',')
            throw Malformed();

        for (size_t i = 1; i < length; ++i)
            message.addArgument (readArgument (types[i], bytes));

        if (bytes.left() != 0)
            throw Malformed();

        return message;
    }

    juce::OSCBundle readBundle (Bytes bytes, int depth);

    juce::OSCBundle::Element readElement (Bytes bytes, int depth)
    {
        const char first = bytes.peek();

        if (first == '/')
            return juce::OSCBundle::Element (readMessage (bytes));

        if (first == '#')
            return juce::OSCBundle::Element (readBundle (bytes, depth));

        throw Malformed();
    }

    juce::OSCBundle readBundle (Bytes bytes, int depth)
    {
        if (depth >= OscPacketReader::maxBundleDepth)
            throw Malformed();

        const char* header = nullptr;

        if (bytes.readPaddedText (header) != 7 || std::memcmp (header, "#bundle", 7) != 0)
            throw Malformed();

        juce::OSCBundle bundle (juce::OSCTimeTag (bytes.readUint64()));

        while (bytes.left() > 0)
        {
            const auto size = (size_t) bytes.readUint32();

            if (size == 0 || size % 4 != 0)
                throw Malformed();

            bundle.addElement (readElement (bytes.take (size), depth + 1));
        }

        return bundle;
    }
} // namespace

std::optional<juce::OSCBundle::Element> OscPacketReader::read (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > maxPacketSize || size % 4 != 0)
        return std::nullopt;

    try
    {
        return readElement (Bytes (static_cast<const char*> (data), size), 0);
    }
    catch (const Malformed&)
    {
        return std::nullopt;
    }
    catch (const juce::OSCException&)
    {
        // The framework's own checks, should ours ever let through what they refuse.
        return std::nullopt;
    }
}

} // namespace corvane
