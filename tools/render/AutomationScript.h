// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace corvane::render
{

/** A parameter change at a moment of the render, in the editor's display units. */
struct AutomationEvent
{
    double seconds = 0.0;
    int parameterIndex = 0; // the processor's parameter index
    double displayValue = 0.0;
    int line = 0; // where it was written, from 1; 0 when made by the program
};

/** A list of parameter changes read from text, one "seconds parameter value" per line. */
class AutomationScript
{
public:
    /** Parses the text (a UTF-8 byte-order mark at its start is skipped); on failure returns
        false and describes the first bad line. */
    bool parse (const juce::String& text, const juce::String& sourceName, juce::String& error);

    void add (AutomationEvent event);

    /** Events in time order; events at the same time keep their written order. */
    const std::vector<AutomationEvent>& getEvents() const noexcept { return events; }

    /** The processor's normalised value for a display value of a parameter. */
    static float toNormalised (int parameterIndex, double displayValue) noexcept;

    /** -1 when the name is no parameter. */
    static int findParameter (const juce::String& name) noexcept;

    /** False, with the allowed range in the message, when a display value is out of range. */
    static bool checkRange (int parameterIndex, double displayValue, juce::String& error);

private:
    std::vector<AutomationEvent> events;
};

} // namespace corvane::render
