// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

namespace corvane::render
{

/** A one-line progress bar on stderr, shown only on a terminal and only once a render has
    taken longer than a second, so short renders and logs stay clean.
*/
class ProgressBar
{
public:
    explicit ProgressBar (bool enabled);

    void update (double fraction);
    void finish();

private:
    const bool onTerminal;
    const juce::uint32 startTime;
    bool shown = false;
    int lastPercent = -1;
};

} // namespace corvane::render
