// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SavedState.h"

#include "NumberText.h"
#include "QuellmarAudioProcessor.h"
#include "SceneRegistry.h"
#include "StateXmlReader.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace SavedState
{

namespace
{
enum class Key
{
    gain,
    azimuth,
    elevation,
    distance,
    width,
    viewIndex,
    outputConfig,
    attenuation,
    windowX,
    windowY,
    windowWidth,
    windowHeight,
    windowIsVisible,
    widgetColour,
    widgetIsVisible,
    widgetColourFollowsTrack
};

// In the order written; a restore matches tags against them in this order, ignoring case.
constexpr std::pair<Key, const char*> keys[] {
    { Key::gain, "Gain" },
    { Key::azimuth, "Azi" },
    { Key::elevation, "Ele" },
    { Key::distance, "Dist" },
    { Key::width, "Width" },
    { Key::viewIndex, "idxGUI" },
    { Key::outputConfig, "idxOutputConfig" },
    { Key::attenuation, "idxDistAttenuationFactor" },
    { Key::windowX, "transparentWindowX" },
    { Key::windowY, "transparentWindowY" },
    { Key::windowWidth, "transparentWindowWidth" },
    { Key::windowHeight, "transparentWindowHeight" },
    { Key::windowIsVisible, "transparentWindowIsVisible" },
    { Key::widgetColour, "widgetColour" },
    { Key::widgetIsVisible, "widgetIsVisible" },
    { Key::widgetColourFollowsTrack, "widgetColourFollowsTrack" },
};

/** Keys that are written only while they differ from their initial value: saved projects
    made before the key existed keep their exact bytes, and readers that do not know it skip
    a child with a tag they do not know. */
bool isWritten (QuellmarAudioProcessor& processor, Key key)
{
    return key != Key::widgetColourFollowsTrack || processor.widgetColourFollowsTrack;
}

juce::String textOf (QuellmarAudioProcessor& processor, Key key)
{
    auto number = [&] (int index) { return corvane::toSixDigitText ((double) processor.getParameter (index)); };
    auto integer = [] (int value) { return juce::String (value); };

    switch (key)
    {
        case Key::gain: return number (QuellmarAudioProcessor::gainIndex);
        case Key::azimuth: return number (QuellmarAudioProcessor::azimuthIndex);
        case Key::elevation: return number (QuellmarAudioProcessor::elevationIndex);
        case Key::distance: return number (QuellmarAudioProcessor::distanceIndex);
        case Key::width: return number (QuellmarAudioProcessor::widthIndex);
        case Key::viewIndex: return integer (processor.idxGUI);
        case Key::outputConfig: return integer (processor.idxOutputConfig);
        case Key::attenuation: return integer (processor.idxDistAttenuationFactor);
        case Key::windowX: return integer (transparentWindowX);
        case Key::windowY: return integer (transparentWindowY);
        case Key::windowWidth: return integer (transparentWindowWidth);
        case Key::windowHeight: return integer (transparentWindowHeight);
        case Key::windowIsVisible: return integer (transparentWindowIsVisible ? 1 : 0);
        case Key::widgetColour: return juce::String::toHexString ((int) processor.widgetColour.load());
        case Key::widgetIsVisible: return integer (processor.widgetIsVisible ? 1 : 0);
        case Key::widgetColourFollowsTrack: return integer (processor.widgetColourFollowsTrack ? 1 : 0);
    }

    return {};
}

/** A double as the nearest float; values beyond the float range become infinite, which
    setParameter ignores exactly as it ignores infinity or NaN from a host. */
float toFloat (double value) noexcept
{
    // The range is checked first because casting a finite double that a float cannot hold is
    // undefined. NaN and infinity fail isFinite and go through the plain cast unchanged.
    if (std::isfinite (value) && std::abs (value) > (double) FLT_MAX)
        return value > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();

    return (float) value;
}

/** Truncates towards zero; values an int cannot hold saturate, and NaN reads as 0. */
int toInt (float value) noexcept
{
    // NaN compares false with both limits below, so without this test it would reach the cast,
    // which is undefined for it.
    if (std::isnan (value))
        return 0;

    // Compared as doubles because INT_MAX has no exact float: it would round up to 2147483648. A
    // double holds both limits exactly.
    if ((double) value >= (double) INT_MAX)
        return INT_MAX;

    if ((double) value <= (double) INT_MIN)
        return INT_MIN;

    return (int) value;
}

/** Every hexadecimal digit shifted in turn into 32 bits; other characters are skipped. */
juce::uint32 parseColour (const juce::String& text) noexcept
{
    juce::uint32 value = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (*p);

        // Digits beyond eight push the earliest ones out at the top, so 1ff0b72f2 also gives
        // ff0b72f2. Text without any hexadecimal digit gives 0.
        if (digit >= 0)
            value = (value << 4) | (juce::uint32) digit;
    }

    return value;
}

/** A decimal integer after optional spaces and a sign; true when it is not zero. */
bool parseNonZeroInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    if (*p == '-' || *p == '+')
        ++p;

    // Stops at the first character that is no digit, so 007 is true, while 0.5, -0 and empty text
    // are false.
    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        if (*p != '0')
            return true;

    return false;
}

/** The blob's text as a string. We always write UTF-8, but a damaged or hand-edited blob may
    not be: the framework's parser can run past the end of a string holding a broken UTF-8
    sequence, so such text is read byte by byte as Latin-1 instead, which is always valid.
*/
juce::String decodeText (const char* text, size_t length)
{
    if (juce::CharPointer_UTF8::isValidString (text, (int) length))
        return juce::String::fromUTF8 (text, (int) length);

    juce::String decoded;
    // Latin-1 bytes from 0x80 up take two bytes each in UTF-8, so twice the length is enough for
    // the worst case.
    decoded.preallocateBytes (length * 2);

    // The step through uint8 matters where char is signed: byte 0xE9 must become character 0xE9,
    // not a negative number widened to a huge code.
    for (size_t i = 0; i < length; ++i)
        decoded += (juce::juce_wchar) (juce::uint8) text[i];

    return decoded;
}

void apply (QuellmarAudioProcessor& processor, Key key, const juce::String& text)
{
    const double number = corvane::readLeadingNumber (text);
    const int integer = toInt (toFloat (number));

    switch (key)
    {
        case Key::gain: processor.setParameter (QuellmarAudioProcessor::gainIndex, toFloat (number)); break;
        case Key::azimuth: processor.setParameter (QuellmarAudioProcessor::azimuthIndex, toFloat (number)); break;
        case Key::elevation: processor.setParameter (QuellmarAudioProcessor::elevationIndex, toFloat (number)); break;
        case Key::distance: processor.setParameter (QuellmarAudioProcessor::distanceIndex, toFloat (number)); break;
        case Key::width: processor.setParameter (QuellmarAudioProcessor::widthIndex, toFloat (number)); break;
        case Key::viewIndex: processor.idxGUI = integer; break;
        case Key::outputConfig: processor.setIdxOutputConfig (integer); break;
        case Key::attenuation: processor.setIdxDistAttenuationFactor (integer); break;
        case Key::windowX: transparentWindowX = integer; break;
        case Key::windowY: transparentWindowY = integer; break;
        case Key::windowWidth: transparentWindowWidth = integer; break;

        case Key::windowHeight:
            transparentWindowHeight = integer;
            applySceneWindowBounds();
            break;

        case Key::windowIsVisible:
            transparentWindowIsVisible = toFloat (number) != 0.0f;
            applySceneWindowVisibility();
            break;

        case Key::widgetColour:
        {
            const auto colour = parseColour (text);

            if (colour != processor.widgetColour.load())
            {
                processor.widgetColour = colour;
                processor.editorNeedsUpdate = true;
                processor.sceneNeedsUpdate = true;
            }

            break;
        }

        case Key::widgetIsVisible: processor.widgetIsVisible = parseNonZeroInteger (text); break;
        case Key::widgetColourFollowsTrack: processor.widgetColourFollowsTrack = parseNonZeroInteger (text); break;
    }
}
} // namespace

void write (QuellmarAudioProcessor& processor, juce::MemoryBlock& destination)
{
    juce::MemoryOutputStream text;
    text << "<Root>";

    for (const auto& [key, name] : keys)
        if (isWritten (processor, key))
            text << "<" << name << ">" << textOf (processor, key) << "</" << name << ">";

    text << "</Root>";

    const auto length = (juce::uint32) text.getDataSize();
    destination.setSize (0);
    juce::MemoryOutputStream blob (destination, false);
    blob.writeInt ((int) magicNumber);
    blob.writeInt ((int) length);
    blob.write (text.getData(), length);
    blob.writeByte (0);
}

namespace
{
// Checks the header and parses the text without touching the processor, so restore can give up
// before anything has changed.
bool readChildren (const void* data, int sizeInBytes, std::vector<StateXmlReader::Child>& children)
{
    // The two header integers take eight bytes; anything longer makes both reads below stay inside
    // the data.
    if (data == nullptr || sizeInBytes <= 8)
        return false;

    const auto* bytes = static_cast<const char*> (data);

    if ((juce::uint32) juce::ByteOrder::littleEndianInt (bytes) != magicNumber)
        return false;

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    // A stored length with its top bit set turns negative in the cast and is refused here too.
    if (length <= 0)
        return false;

    // The text never reaches past the data, and ends at its first zero byte.
    const auto* text = bytes + 8;
    // If a 409-byte blob claims 1000 bytes of text, at most 401 are searched, and the closing zero
    // ends the text at 400.
    const auto textLength = strnlen (text, (size_t) juce::jmin (sizeInBytes - 8, length));

    return StateXmlReader::read (decodeText (text, textLength), children);
}
} // namespace

void restore (QuellmarAudioProcessor& processor, const void* data, int sizeInBytes)
{
    std::vector<StateXmlReader::Child> children;

    if (! readChildren (data, sizeInBytes, children))
        return;

    // Written only while on, so a state without it chose the colour itself.
    processor.widgetColourFollowsTrack = false;

    for (const auto& child : children)
    {
        for (const auto& [key, name] : keys)
        {
            if (child.tag.equalsIgnoreCase (name))
            {
                apply (processor, key, child.text);
                break;
            }
        }
    }

    // The track's colour, when the state follows it and the host has told one, wins over the
    // colour saved with the state.
    processor.setWidgetColourFollowsTrack (processor.widgetColourFollowsTrack);

    processor.editorNeedsUpdate = true;
    processor.sceneNeedsUpdate = true;
}

} // namespace SavedState
