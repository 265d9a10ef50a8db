// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SettingsXmlCheck.h"

#include <array>
#include <cstring>
#include <string_view>

namespace corvane
{
namespace
{
    // Reads the text of a settings file strictly, in one forward pass, and says what is wrong with
    // it. isUtf8 has to accept the bytes before findProblem, which runs a Scanner made for that
    // one text. The Scanner moves a single cursor, counts lines for its messages and keeps the
    // names of the open elements on a fixed stack, whose top a closing tag must match. The first
    // failure stores a message and returns false, which ends the scan; an empty message means the
    // text may be parsed.
    bool isSpace (char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    // A subset of the characters the framework's reader takes in names, so that a name ends
    // where it ends there too.
    bool isNameStart (char c)
    {
        // Letters beyond ASCII lie outside these ranges, so an element or attribute named with an
        // accent is refused, and there is no question of where its name ends for the framework's
        // reader.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    bool isNameChar (char c)
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    int hexValue (char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    /** One pass over the text, without recursion: the open elements are a stack of at most
        SettingsXmlCheck::maxDepth names.
    */
    class Scanner
    {
    public:
        Scanner (const char* text, size_t size)
            : at (text)
            , end (text + size)
        {
        }

        juce::String run()
        {
            skipMisc();

            if (problem.isNotEmpty())
                return problem;

            if (at == end)
                return "holds no XML element";

            // A document type declaration is turned away here as well, because the '!' after its
            // '<' starts no name. No entity can therefore be defined, and reference() needs to
            // know just the predefined ones.
            if (!startsWith ("<") || at + 1 == end || !isNameStart (at[1]))
            {
                fail ("text before the first element");
                return problem;
            }

            if (!openTag())
                return problem;

            // A self-closing outer element leaves depth at 0 and skips this loop. Otherwise each
            // turn consumes at least one byte or fails, which keeps the work linear.
            while (depth > 0)
            {
                if (at == end)
                {
                    fail ("<" + shown (names[(size_t) depth - 1]) + "> is not closed");
                    return problem;
                }

                // The longer openers are tested before the plain '<', which would otherwise send a
                // comment to openTag and fail on its '!'. Other '<!' forms do reach openTag and
                // are refused there for want of a name.
                const bool ok = startsWith ("<!--")        ? skipPast ("<!--", "-->", "a comment is not closed")
                                : startsWith ("<![CDATA[") ? skipPast ("<![CDATA[", "]]>", "a CDATA section is not closed")
                                : startsWith ("<?")        ? fail ("a processing instruction inside an element")
                                : startsWith ("</")        ? closeTag()
                                : startsWith ("<")         ? openTag()
                                : *at == '&'               ? reference()
                                                           : advance();
                if (!ok)
                    return problem;
            }

            skipMisc();

            if (problem.isEmpty() && at != end)
                fail ("text after the outer element");

            return problem;
        }

    private:
        bool startsWith (const char* prefix) const
        {
            const auto length = std::strlen (prefix);
            return (size_t) (end - at) >= length && std::memcmp (at, prefix, length) == 0;
        }

        bool advance()
        {
            // Bytes are enough here: in text that isUtf8 accepts, no byte of a longer character
            // equals an ASCII mark such as '<' or a quote. Code that moves the cursor directly
            // must not step over a line feed, or the line in the messages goes wrong.
            if (*at++ == '\n')
                ++line;
            return true;
        }

        bool fail (const juce::String& what)
        {
            if (problem.isEmpty())
                problem = "is not well-formed XML (line " + juce::String (line) + ": " + what + ")";
            return false;
        }

        /** From the opener (which must be there) to after the first terminator beyond it, as the
            framework's reader skips: "<!-->" opens a comment, it does not close one.
        */
        bool skipPast (const char* opener, const char* terminator, const char* unclosed)
        {
            at += std::strlen (opener);
            const auto length = std::strlen (terminator);

            while (!startsWith (terminator))
            {
                if (at == end)
                    return fail (unclosed);
                advance();
            }

            at += length;
            return true;
        }

        /** Space, comments and processing instructions, before and after the outer element. */
        void skipMisc()
        {
            for (;;)
            {
                if (at != end && isSpace (*at))
                    advance();
                else if (startsWith ("<!--"))
                {
                    if (!skipPast ("<!--", "-->", "a comment is not closed"))
                        return;
                }
                else if (startsWith ("<?"))
                {
                    if (!skipPast ("<?", "?>", "a processing instruction is not closed"))
                        return;
                }
                else
                    return;
            }
        }

        bool skipSpace()
        {
            const auto* start = at;
            while (at != end && isSpace (*at))
                advance();
            return at != start;
        }

        std::string_view name()
        {
            const auto* start = at;

            if (at != end && isNameStart (*at))
                while (at != end && isNameChar (*at))
                    ++at;

            return { start, (size_t) (at - start) };
        }

        juce::String shown (std::string_view text) const
        {
            return juce::String::fromUTF8 (text.data(), (int) text.size());
        }

        bool openTag()
        {
            ++at;
            const auto tag = name();

            if (tag.empty())
                return fail ("'<' without a name");

            // Tested before the name is stored, so that depth stays a valid index into names.
            // Self-closing elements count too: with 8 open, a ninth is refused even as "<a/>".
            if (depth == SettingsXmlCheck::maxDepth)
                return fail ("elements nested more than " + juce::String (SettingsXmlCheck::maxDepth) + " deep");

            for (;;)
            {
                const bool spaced = skipSpace();

                if (startsWith ("/>"))
                {
                    at += 2;
                    return true;
                }

                if (startsWith (">"))
                {
                    ++at;
                    names[(size_t) depth++] = tag;
                    return true;
                }

                // The tag has not ended, so an attribute must follow, with space before it: <a
                // b="1"c="2"> fails at c, where no space was skipped.
                if (!spaced || name().empty())
                    return fail ("unexpected text in <" + shown (tag) + ">");

                skipSpace();

                if (at == end || *at != '=')
                    return fail ("an attribute of <" + shown (tag) + "> without a value");

                ++at;
                skipSpace();

                if (at == end || (*at != '"' && *at != '\''))
                    return fail ("an attribute value of <" + shown (tag) + "> not in quotes");

                const char quote = *at++;

                while (at == end || *at != quote)
                {
                    if (at == end)
                        return fail ("an attribute value of <" + shown (tag) + "> is not closed");

                    if (*at == '<')
                        return fail ("'<' in an attribute value of <" + shown (tag) + ">");

                    // A reference is passed over whole. '>' and the other kind of quote are
                    // ordinary text in a value.
                    if (!(*at == '&' ? reference() : advance()))
                        return false;
                }

                ++at;
            }
        }

        bool closeTag()
        {
            at += 2;
            const auto tag = name();
            skipSpace();

            if (at == end || *at != '>')
                return fail ("a closing tag without '>'");

            ++at;

            // run() calls this just while an element is open, so depth is at least 1 and the index
            // is valid. For <a><b></a> the top of the stack is b, and the tag is refused.
            if (tag != names[(size_t) depth - 1])
                return fail ("</" + shown (tag) + "> closes <" + shown (names[(size_t) depth - 1]) + ">");

            --depth;
            return true;
        }

        /** One of the predefined references or a character reference, which the framework's
            reader reads exactly; any other '&' it reads differently from XML.
        */
        bool reference()
        {
            for (const char* predefined : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            {
                if (startsWith (predefined))
                {
                    at += std::strlen (predefined);
                    return true;
                }
            }

            if (startsWith ("&#"))
            {
                const auto* digits = at + 2;
                const bool hex = digits != end && *digits == 'x';
                if (hex)
                    ++digits;

                // Reading at most eight digits keeps the number far inside 64 bits: ffffffff is
                // 4294967295. A longer number leaves p on a digit where ';' must be, and is
                // refused even if it only has leading zeros.
                juce::int64 code = 0;
                const auto* p = digits;

                for (; p != end && p - digits < 8; ++p)
                {
                    const int digit = hex ? hexValue (*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
                    if (digit < 0)
                        break;
                    code = code * (hex ? 16 : 10) + digit;
                }

                // Zero, the surrogates and numbers beyond 10FFFF stand for no character. &#x41;
                // gives 4 * 16 + 1 = 65 and passes; &#xD800; gives 55296 and fails.
                const bool isCharacter = code >= 1 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);

                if (p != digits && p != end && *p == ';' && isCharacter)
                {
                    at = p + 1;
                    return true;
                }
            }

            return fail ("'&' that is not a character reference");
        }

        const char* at;
        const char* const end;
        int line = 1;
        int depth = 0;
        // Views into the scanned text, which must therefore outlive the scanner. Entries 0 to
        // depth - 1 are the open elements, outermost first; those above are stale.
        std::array<std::string_view, SettingsXmlCheck::maxDepth> names;
        juce::String problem;
    };
} // namespace

bool SettingsXmlCheck::isUtf8 (const char* text, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;

    while (i < size)
    {
        const unsigned lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The range the second byte may take after each lead byte; the others are 80 … BF.
        int length = 0;
        unsigned low = 0x80, high = 0xbf;

        // C0 and C1 are left out because they could begin over-long forms only, and F5 to FF
        // because they lead beyond 10FFFF. Like a continuation byte without a lead, they end in
        // the last else.
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            // After E0, a second byte below A0 would spell a character that fits in fewer bytes:
            // E0 80 BC would be 3C, a '<' that the scanner could not see.
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf; // not a surrogate
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf; // not beyond U+10FFFF
        }
        else
            return false;

        // The length is tested first, so that the second byte is read only if it is there. A
        // character cut off by the end of the text fails here.
        if (size - i < (size_t) length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (int k = 2; k < length; ++k)
            if (bytes[i + (size_t) k] < 0x80 || bytes[i + (size_t) k] > 0xbf)
                return false;

        i += (size_t) length;
    }

    return true;
}

juce::String SettingsXmlCheck::findProblem (const char* text, size_t size)
{
    return Scanner (text, size).run();
}

} // namespace corvane
