// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StateXmlReader.h"

#include <string>
#include <string_view>

namespace
{
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isNameChar (char c) noexcept
{
    // Letters beyond ASCII arrive as UTF-8 bytes of 0x80 and up.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.'
           || (unsigned char) c >= 0x80;
}

/** A cursor over the UTF-8 text that never moves past its end. */
class Cursor
{
public:
    explicit Cursor (std::string_view textToRead) : text (textToRead) {}

    bool atEnd() const noexcept { return position >= text.size(); }
    char peek (size_t ahead = 0) const noexcept { return position + ahead < text.size() ? text[position + ahead] : 0; }
    bool startsWith (std::string_view prefix) const noexcept { return text.substr (position, prefix.size()) == prefix; }
    void advance (size_t count = 1) noexcept { position = std::min (text.size(), position + count); }

    void skipSpace() noexcept
    {
        while (! atEnd() && isSpace (peek()))
            advance();
    }

    /** Moves past the next occurrence of the marker; false if there is none. */
    bool skipPast (std::string_view marker) noexcept
    {
        const auto found = text.find (marker, position);

        if (found == std::string_view::npos)
            return false;

        position = found + marker.size();
        return true;
    }

    std::string_view readName() noexcept
    {
        const auto start = position;

        while (! atEnd() && isNameChar (peek()))
            advance();

        return text.substr (start, position - start);
    }

    /** Moves to the closing '>' of a tag, over its attributes; reports "/>". False at the end. */
    bool skipAttributes (bool& selfClosing) noexcept
    {
        for (char quote = 0; ! atEnd(); advance())
        {
            const char c = peek();

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '<')
            {
                return false;
            }
            else if (c == '>')
            {
                selfClosing = position > 0 && text[position - 1] == '/';
                advance();
                return true;
            }
        }

        return false;
    }

private:
    std::string_view text;
    size_t position = 0;
};

/** Appends the character an entity stands for, or the ampersand itself if it is none we know. */
void readEntity (Cursor& cursor, std::string& out)
{
    static constexpr std::pair<std::string_view, char> named[] { { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' } };

    for (const auto& [entity, character] : named)
    {
        if (cursor.startsWith (entity))
        {
            out += character;
            cursor.advance (entity.size());
            return;
        }
    }

    if (cursor.startsWith ("&#"))
    {
        const bool hex = cursor.peek (2) == 'x' || cursor.peek (2) == 'X';
        size_t length = hex ? 3 : 2;
        juce::uint32 value = 0;
        int digits = 0;

        for (;; ++length)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) cursor.peek (length))
                                  : (cursor.peek (length) >= '0' && cursor.peek (length) <= '9' ? cursor.peek (length) - '0' : -1);

            if (digit < 0 || ++digits > 8)
                break;

            value = value * (hex ? 16u : 10u) + (juce::uint32) digit;
        }

        if (digits > 0 && digits <= 8 && cursor.peek (length) == ';' && value > 0 && value < 0x110000 && (value < 0xd800 || value > 0xdfff))
        {
            char utf8[8] {};
            juce::CharPointer_UTF8 (utf8).write ((juce::juce_wchar) value);
            out += utf8;
            cursor.advance (length + 1);
            return;
        }
    }

    out += '&';
    cursor.advance();
}

bool hasNonSpace (const std::string& text) noexcept
{
    for (char c : text)
        if (! isSpace (c))
            return true;

    return false;
}
} // namespace

bool StateXmlReader::read (const juce::String& document, std::vector<Child>& children)
{
    children.clear();

    if (readChildren (document, children))
        return true;

    children.clear();
    return false;
}

bool StateXmlReader::readChildren (const juce::String& document, std::vector<Child>& children)
{
    const auto utf8 = document.toStdString();
    Cursor cursor (utf8);

    // The prolog: declaration, processing instructions, comments and a document type.
    for (;;)
    {
        cursor.skipSpace();

        if (cursor.startsWith ("<?"))
        {
            if (! cursor.skipPast ("?>"))
                return false;
        }
        else if (cursor.startsWith ("<!--"))
        {
            if (! cursor.skipPast ("-->"))
                return false;
        }
        else if (cursor.startsWith ("<!"))
        {
            // A document type, with or without an internal subset: its entities are not used.
            while (! cursor.atEnd() && cursor.peek() != '>' && cursor.peek() != '[')
                cursor.advance();

            if (cursor.peek() == '[' && ! cursor.skipPast ("]"))
                return false;

            if (! cursor.skipPast (">"))
                return false;
        }
        else
        {
            break;
        }
    }

    if (cursor.peek() != '<')
        return false;

    cursor.advance();

    if (cursor.readName().empty())
        return false;

    bool selfClosing = false;

    if (! cursor.skipAttributes (selfClosing))
        return false;

    if (selfClosing)
        return true;

    std::vector<std::string_view> open { "root" };  // the root and the elements open inside it
    std::vector<std::string> childTexts;
    std::string run;  // character data since the last markup
    bool rootClosed = false;

    // Text inside a child of the root counts as that child's; whitespace-only runs do not count.
    auto flushRun = [&]
    {
        if (open.size() >= 2 && hasNonSpace (run))
            childTexts.back() += run;

        run.clear();
    };

    while (! cursor.atEnd())
    {
        const char c = cursor.peek();

        if (c == '&')
        {
            readEntity (cursor, run);
            continue;
        }

        if (c != '<')
        {
            run += c;
            cursor.advance();
            continue;
        }

        if (cursor.startsWith ("<!--"))
        {
            if (! cursor.skipPast ("-->"))
                return false;

            continue;
        }

        flushRun();

        if (cursor.startsWith ("<![CDATA["))
        {
            cursor.advance (9);
            std::string section;

            while (! cursor.atEnd() && ! cursor.startsWith ("]]>"))
            {
                section += cursor.peek();
                cursor.advance();
            }

            if (! cursor.skipPast ("]]>"))
                return false;

            if (open.size() >= 2)
                childTexts.back() += section;
        }
        else if (cursor.startsWith ("<?"))
        {
            if (! cursor.skipPast ("?>"))
                return false;
        }
        else if (cursor.startsWith ("</"))
        {
            cursor.advance (2);
            const auto name = cursor.readName();
            cursor.skipSpace();

            if (cursor.peek() != '>')
                return false;

            cursor.advance();

            if (open.size() == 1)
            {
                rootClosed = true;
                break;  // what follows the root is not read
            }

            if (name != open.back())
                return false;

            open.pop_back();
        }
        else
        {
            cursor.advance();
            const auto name = cursor.readName();

            if (name.empty() || ! cursor.skipAttributes (selfClosing))
                return false;

            if (open.size() == 1)
            {
                children.push_back ({ juce::String::fromUTF8 (name.data(), (int) name.size()), {} });
                childTexts.emplace_back();
            }

            if (! selfClosing)
            {
                if ((int) open.size() >= maxDepth)
                    return false;

                open.push_back (name);
            }
        }

    }

    if (! rootClosed)
        return false;

    for (size_t i = 0; i < children.size(); ++i)
        children[i].text = juce::String::fromUTF8 (childTexts[i].data(), (int) childTexts[i].size());

    return true;
}
