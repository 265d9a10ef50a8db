// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "OscPacketReader.h"

#include <cstring>

namespace corvane
{
namespace
{
    /** Thrown inside the reader only; it means "not a well-formed packet". */
    struct Malformed
    {
    };

    /** A window onto bytes that is never read past its end. */
    class Bytes
    {
    public:
        // A Bytes is passed by value or by reference on purpose: a copy reads on by itself, a
        // reference moves the caller's window too.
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
            // The check covers all four bytes before the loop reads any of them.
            need (4);
            juce::uint32 value = 0;

            // Big-endian, so 00 00 01 02 gives 258. The cast to uint8 stops a byte of 0x80 or more
            // from being sign-extended over the higher ones.
            for (int i = 0; i < 4; ++i)
                value = (value << 8) | (juce::uint8) data[i];

            skip (4);
            return value;
        }

        juce::uint64 readUint64()
        {
            // Read in a statement of its own because the operands of | have no fixed order, and
            // the high half comes first.
            const juce::uint64 high = readUint32();
            return (high << 32) | readUint32();
        }

        /** A zero-terminated text padded with zeros to a multiple of 4 bytes, without its
            terminator.
        */
        std::string_view readPaddedText()
        {
            // The search is bounded by the window, so a text without a terminator gives nullptr
            // rather than a read past the end.
            const auto* end = static_cast<const char*> (std::memchr (data, 0, remaining));

            if (end == nullptr)
                throw Malformed();

            const std::string_view text (data, (size_t) (end - data));
            // The terminator counts towards the padding: "/abc" takes 5 bytes, rounded up to 8.
            skipPadded (text.size() + 1);
            return text;
        }

        /** `length` bytes followed by zeros up to a multiple of 4. */
        void skipPadded (size_t length)
        {
            // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
            const size_t padded = (length + 3) & ~(size_t) 3;

            // A length close to the largest size_t wraps round to a small number, which need()
            // would let through.
            if (padded < length)
                throw Malformed();

            // Must come before the loop, which reads the padding bytes directly.
            need (padded);

            for (size_t i = length; i < padded; ++i)
                if (data[i] != 0)
                    throw Malformed();

            skip (padded);
        }

        // The part ends where its element ends, so reading it cannot run into the next element,
        // while this window moves on past it.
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

        // Checks nothing itself: without a need() for the same size first, remaining would wrap
        // round.
        void skip (size_t size)
        {
            data += size;
            remaining -= size;
        }

        const char* data;
        size_t remaining;
    };

    /** Printable ASCII without the characters an OSC address may not hold. */
    bool isAddressCharacter (char c)
    {
        // Bytes from 0x80 up fail whether char is signed (below the space) or unsigned (above
        // '~'). Pattern characters such as '*' and '{' pass.
        return c > ' ' && c <= '~' && c != '#';
    }

    /** Walks a packet: checking only while `visitor` is nullptr, else reading it out too. */
    class Walker
    {
    public:
        explicit Walker (OscPacketReader::Visitor* visitorToUse)
            : visitor (visitorToUse)
        {
        }

        // peek() does not consume the byte, so message() and bundle() read their text from its
        // start.
        void element (Bytes bytes, int depth)
        {
            const char first = bytes.peek();

            if (first == '/')
                message (bytes);
            else if (first == '#')
                bundle (bytes, depth);
            else
                throw Malformed();
        }

    private:
        void message (Bytes bytes)
        {
            // A view into the datagram itself, so a visitor that wants to keep the address has to
            // copy it.
            const auto address = bytes.readPaddedText();

            for (const char c : address)
                if (!isAddressCharacter (c))
                    throw Malformed();

            const auto types = bytes.readPaddedText();

            // A lone "," is valid and means no arguments; the type characters themselves are
            // checked by argument().
            if (types.empty() || types[0] != ',')
                throw Malformed();

            // The one vector serves every message of the walk, so the list a visitor is given
            // changes with the next message.
            arguments.clear();

            for (size_t i = 1; i < types.size(); ++i)
                argument (types[i], bytes);

            if (bytes.left() != 0)
                throw Malformed();

            if (visitor != nullptr)
                visitor->message (address, arguments);
        }

        void argument (char type, Bytes& bytes)
        {
            switch (type)
            {
                case 'i':
                {
                    const auto value = (juce::int32) bytes.readUint32();
                    add ([value]
                         { return juce::OSCArgument (value); });
                    return;
                }

                case 'f':
                {
                    const auto bits = bytes.readUint32();
                    float value;
                    // Copies the bit pattern instead of converting the number: 0x3F800000 becomes
                    // 1.0f.
                    std::memcpy (&value, &bits, sizeof (value));
                    add ([value]
                         { return juce::OSCArgument (value); });
                    return;
                }

                case 's':
                {
                    const auto text = bytes.readPaddedText();

                    if (!juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()))
                        throw Malformed();

                    add ([text]
                         { return juce::OSCArgument (juce::String::fromUTF8 (text.data(), (int) text.size())); });
                    return;
                }

                case 'b':
                {
                    const auto length = (size_t) bytes.readUint32();

                    if (length > bytes.left())
                        throw Malformed();

                    // Taken before skipPadded() moves the window past the blob; the padding stays
                    // out of the argument.
                    const auto* blob = bytes.position();
                    bytes.skipPadded (length);
                    add ([blob, length]
                         { return juce::OSCArgument (juce::MemoryBlock (blob, length)); });
                    return;
                }

                case 'r':
                {
                    const auto colour = bytes.readUint32();
                    add ([colour]
                         { return juce::OSCArgument (juce::OSCColour::fromInt32 (colour)); });
                    return;
                }

                default:
                    throw Malformed();
            }
        }

        // Takes a callable, so that no argument is built while only checking or once the list is
        // full. The bytes have been read and checked by then in either case.
        template<typename Make>
        void add (Make make)
        {
            // With <= the list stops at 17 entries, one over the limit, which is how a visitor can
            // tell that there were too many.
            if (visitor != nullptr && arguments.size() <= OscPacketReader::maxArguments)
                arguments.push_back (make());
        }

        void bundle (Bytes bytes, int depth)
        {
            // The outermost bundle has depth 0, so 16 levels pass and the next is refused. This
            // also bounds the recursion through element().
            if (depth >= OscPacketReader::maxBundleDepth)
                throw Malformed();

            // Taken before the header is read, so that the view is a complete packet starting with
            // "#bundle".
            const std::string_view whole (bytes.position(), bytes.left());

            if (bytes.readPaddedText() != "#bundle")
                throw Malformed();

            const auto timeTag = bytes.readUint64();

            // Checking has no visitor and goes into every bundle. When reading, a refusal skips
            // this bundle's elements only; the enclosing bundle goes on with its next one.
            if (visitor != nullptr && !visitor->bundle (timeTag, whole))
                return;

            while (bytes.left() > 0)
            {
                const auto size = (size_t) bytes.readUint32();

                // Multiples of 4 keep each element aligned; a bundle with no elements at all is
                // accepted.
                if (size == 0 || size % 4 != 0)
                    throw Malformed();

                element (bytes.take (size), depth + 1);
            }
        }

        OscPacketReader::Visitor* visitor;
        OscPacketReader::Arguments arguments;
    };

    bool walk (const void* data, size_t size, OscPacketReader::Visitor* visitor)
    {
        // Since sizes must divide by 4, the largest packet that passes is 65504 bytes.
        if (data == nullptr || size == 0 || size > OscPacketReader::maxPacketSize || size % 4 != 0)
            return false;

        try
        {
            // The whole datagram is treated as one element at depth 0.
            Walker (visitor).element (Bytes (static_cast<const char*> (data), size), 0);
            return true;
        }
        catch (const Malformed&)
        {
            return false;
        }
    }
} // namespace

bool OscPacketReader::isWellFormed (const void* data, size_t size)
{
    return walk (data, size, nullptr);
}

bool OscPacketReader::read (const void* data, size_t size, Visitor& visitor)
{
    // Checked whole first, so that nothing of a bad datagram takes effect.
    return isWellFormed (data, size) && walk (data, size, &visitor);
}

} // namespace corvane
