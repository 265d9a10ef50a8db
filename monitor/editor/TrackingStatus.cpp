// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/editor/TrackingStatus.h"

#include <algorithm>
#include <cmath>

const juce::Colour TrackingStatus::warningColour (0xffffa14a);

namespace
{
const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
constexpr int maxTextLength = 400;

/** How much of the start of a word fits: up to a '/' if one fits, else (unless only a '/' will
    do) as many characters as fit; 0 if nothing does. */
int breakOf (const juce::String& word, const juce::Font& font, float width, bool onlyAfterASlash)
{
    int fits = 0;

    while (fits < word.length() && font.getStringWidthFloat (word.substring (0, fits + 1)) <= width)
        ++fits;

    const auto slash = word.substring (0, fits).lastIndexOfChar ('/');
    return slash > 0 ? slash + 1 : onlyAfterASlash ? 0
                                                   : fits;
}

/** The line, shortened if need be, ending in an ellipsis within the width. */
juce::String elided (juce::String line, const juce::Font& font, float width)
{
    while (line.isNotEmpty() && font.getStringWidthFloat (line.trimEnd() + ellipsis) > width)
        line = line.dropLastCharacters (1);

    return line.trimEnd() + ellipsis;
}
} // namespace

TrackingStatus::TrackingStatus()
{
    setInterceptsMouseClicks (false, false);
}

TrackingStatus::~TrackingStatus() = default;

void TrackingStatus::show (const juce::String& status, uint64_t messagesReceived, uint64_t messagesRefused, const juce::String& problem)
{
    auto messages = "Messages received: " + juce::String (messagesReceived);

    if (messagesRefused > 0)
        messages << " (" << juce::String (messagesRefused) << " refused)";

    if (status == statusText && messages == messagesText && problem == problemText)
        return;

    statusText = status;
    messagesText = messages;
    problemText = problem;
    repaint();
}

std::array<TrackingStatus::Block, 3> TrackingStatus::blocks() const
{
    // Fonts are made here, not kept, so that they resolve under the editor's look when drawn.
    return { Block { statusText, juce::Font (13.0f), juce::Colour (0xffe4e8ec), 4.0f },
             Block { messagesText, juce::Font (12.0f), juce::Colour (0xff9aa3ac), 6.0f },
             Block { problemText, juce::Font (12.0f), warningColour, 0.0f } };
}

juce::StringArray TrackingStatus::wrap (const Block& block) const
{
    const auto width = (float) getWidth();
    const auto spaceWidth = block.font.getStringWidthFloat (" ");
    juce::StringArray words, lines;
    // More than the panel can ever show, so that a long text costs no more than a full panel.
    words.addTokens (block.text.substring (0, maxTextLength), " ", {});
    words.removeEmptyStrings();
    juce::String line;

    for (auto word : words)
    {
        const auto lineWidth = line.isEmpty() ? 0.0f : block.font.getStringWidthFloat (line) + spaceWidth;

        if (lineWidth + block.font.getStringWidthFloat (word) <= width)
        {
            line << (line.isEmpty() ? "" : " ") << word;
            continue;
        }

        // A word wider than a line goes over several, from the end of the line it starts on.
        if (block.font.getStringWidthFloat (word) > width)
        {
            if (const auto cut = breakOf (word, block.font, width - lineWidth, true); cut > 0)
            {
                line << (line.isEmpty() ? "" : " ") << word.substring (0, cut);
                word = word.substring (cut);
            }

            if (line.isNotEmpty())
                lines.add (line);

            while (word.length() > 1 && block.font.getStringWidthFloat (word) > width)
            {
                const auto cut = std::max (1, breakOf (word, block.font, width, false));
                lines.add (word.substring (0, cut));
                word = word.substring (cut);
            }
        }
        else if (line.isNotEmpty())
        {
            lines.add (line);
        }

        line = word;
    }

    if (line.isNotEmpty())
        lines.add (line);

    return lines;
}

float TrackingStatus::getNeededHeight() const
{
    float height = 0.0f;

    for (const auto& block : blocks())
        if (block.text.isNotEmpty())
            height += (float) wrap (block).size() * block.font.getHeight() + block.gapAfter;

    return height;
}

std::array<juce::StringArray, 3> TrackingStatus::shownLines() const
{
    const auto all = blocks();
    std::array<juce::StringArray, 3> lines;
    std::array<int, 3> room {};

    for (size_t i = 0; i < all.size(); ++i)
        lines[i] = all[i].text.isEmpty() ? juce::StringArray() : wrap (all[i]);

    const auto linesIn = [] (float height, const Block& block)
    { return std::max (0, (int) std::floor ((height + 0.01f) / block.font.getHeight())); };
    const auto heightOf = [&all] (size_t i, int numLines)
    { return numLines == 0 ? 0.0f : (float) numLines * all[i].font.getHeight() + all[i].gapAfter; };

    // The count's one line and the problem's first two are kept before the status takes the rest;
    // then the problem takes what the status left.
    float left = (float) getHeight();
    room[1] = std::min (lines[1].size(), linesIn (left, all[1]));
    left -= heightOf (1, room[1]);
    const int problemKept = std::min ({ lines[2].size(), 2, linesIn (left, all[2]) });
    room[0] = std::min (lines[0].size(), linesIn (left - heightOf (2, problemKept) - all[0].gapAfter, all[0]));
    left -= heightOf (0, room[0]);
    room[2] = std::min (lines[2].size(), linesIn (left, all[2]));

    for (size_t i = 0; i < all.size(); ++i)
    {
        if (room[i] >= lines[i].size())
            continue;

        lines[i].removeRange (room[i], lines[i].size() - room[i]);

        if (room[i] > 0)
            lines[i].set (room[i] - 1, elided (lines[i][room[i] - 1], all[i].font, (float) getWidth()));
    }

    return lines;
}

juce::StringArray TrackingStatus::getShownLines() const
{
    juce::StringArray shown;

    for (const auto& lines : shownLines())
        shown.addArray (lines);

    return shown;
}

void TrackingStatus::paint (juce::Graphics& g)
{
    const auto all = blocks();
    const auto lines = shownLines();
    float top = 0.0f;

    for (size_t i = 0; i < all.size(); ++i)
    {
        if (lines[i].isEmpty())
            continue;

        g.setFont (all[i].font);
        g.setColour (all[i].colour);
        const auto lineHeight = all[i].font.getHeight();

        for (const auto& line : lines[i])
        {
            g.drawText (line, juce::Rectangle<float> (0.0f, top, (float) getWidth(), lineHeight), juce::Justification::topLeft, false);
            top += lineHeight;
        }

        top += all[i].gapAfter;
    }
}
