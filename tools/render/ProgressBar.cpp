// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace corvane::render
{

ProgressBar::ProgressBar (bool enabled)
    : onTerminal (enabled && isatty (STDERR_FILENO) != 0),
      startTime (juce::Time::getMillisecondCounter())
{
}

void ProgressBar::update (double fraction)
{
    if (! onTerminal)
        return;

    if (! shown && juce::Time::getMillisecondCounter() - startTime < 1000)
        return;

    const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));

    if (percent == lastPercent)
        return;

    constexpr int width = 40;
    const int filled = percent * width / 100;
    char bar[width + 1];

    for (int i = 0; i < width; ++i)
        bar[i] = i < filled ? '#' : '.';

    bar[width] = 0;
    std::fprintf (stderr, "\rrendering [%s] %3d%%", bar, percent);
    std::fflush (stderr);
    shown = true;
    lastPercent = percent;
}

void ProgressBar::finish()
{
    if (shown)
    {
        std::fprintf (stderr, "\r%60s\r", "");
        std::fflush (stderr);
    }
}

} // namespace corvane::render
