// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AutomationScript.h"

#include "RenderOptions.h"

#include <algorithm>

namespace corvane::render
{

namespace
{
    struct ParameterRange
    {
        const char* name;
        double minimum, maximum;
        const char* unit;
    };

    // Indexed by the processor's parameter index.
    const ParameterRange ranges[] {
        { "azimuth", -180.0, 180.0, "degrees" },
        { "elevation", -90.0, 90.0, "degrees" },
        { "distance", 0.0, 4.0, "metres" },
        { "width", 0.0, 100.0, "percent" },
        { "gain", -90.0, 10.0, "dB" },
    };
} // namespace

int AutomationScript::findParameter (const juce::String& name) noexcept
{
    for (int index = 0; index < (int) std::size (ranges); ++index)
        if (name.equalsIgnoreCase (ranges[index].name))
            return index;

    return -1;
}

bool AutomationScript::checkRange (int parameterIndex, double displayValue, juce::String& error)
{
    const auto& range = ranges[parameterIndex];

    if (displayValue >= range.minimum && displayValue <= range.maximum)
        return true;

    error = juce::String (range.name) + " must be between " + juce::String ((int) range.minimum) + " and " + juce::String ((int) range.maximum) + " " + range.unit;
    return false;
}

float AutomationScript::toNormalised (int parameterIndex, double v) noexcept
{
    // The same mapping as the editor's controls, in double precision.
    switch (parameterIndex)
    {
        case 0:
            return (float) ((v + 180.0) / 360.0);
        case 1:
            return (float) ((v + 90.0) / 180.0);
        case 2:
            return (float) (v * 0.25);
        case 3:
            return (float) (v / 100.0);
        case 4:
            return (float) ((v + 90.0) / 100.0);
        default:
            return 0.0f;
    }
}

void AutomationScript::add (AutomationEvent event)
{
    // Keeps the list sorted; later events at the same time go after earlier ones.
    const auto position = std::upper_bound (events.begin(), events.end(), event.seconds, [] (double seconds, const AutomationEvent& e)
                                            { return seconds < e.seconds; });
    events.insert (position, event);
}

bool AutomationScript::parse (const juce::String& text, const juce::String& sourceName, juce::String& error)
{
    // Editors on some systems start UTF-8 text with a byte-order mark.
    auto lines = juce::StringArray::fromLines (text[0] == 0xfeff ? text.substring (1) : text);
    std::vector<AutomationEvent> parsed;

    for (int lineIndex = 0; lineIndex < lines.size(); ++lineIndex)
    {
        const auto line = lines[lineIndex].upToFirstOccurrenceOf ("#", false, false).trim();

        if (line.isEmpty())
            continue;

        const auto where = sourceName + ":" + juce::String (lineIndex + 1) + ": ";
        auto fields = juce::StringArray::fromTokens (line, " \t", "");
        fields.removeEmptyStrings();

        if (fields.size() != 3)
        {
            error = where + "expected 'seconds parameter value', got '" + line + "'";
            return false;
        }

        AutomationEvent event;
        event.line = lineIndex + 1;

        if (!parseNumber (fields[0], event.seconds) || event.seconds < 0.0)
        {
            error = where + "the time must be a number of seconds, 0 or more (got '" + fields[0] + "')";
            return false;
        }

        event.parameterIndex = findParameter (fields[1]);

        if (event.parameterIndex < 0)
        {
            error = where + "unknown parameter '" + fields[1] + "' (azimuth, elevation, distance, width or gain)";
            return false;
        }

        if (!parseNumber (fields[2], event.displayValue))
        {
            error = where + "the value must be a number (got '" + fields[2] + "')";
            return false;
        }

        juce::String rangeError;

        if (!checkRange (event.parameterIndex, event.displayValue, rangeError))
        {
            error = where + rangeError + " (got " + fields[2] + ")";
            return false;
        }

        parsed.push_back (event);
    }

    // Sorted once at the end: inserting each line in its place would cost the square of their number.
    events.insert (events.end(), parsed.begin(), parsed.end());
    std::stable_sort (events.begin(), events.end(), [] (const AutomationEvent& a, const AutomationEvent& b)
                      { return a.seconds < b.seconds; });
    return true;
}

} // namespace corvane::render
