// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_graphics/juce_graphics.h>

/** Corvane Monitor's editor bounds, in editor pixels. The background artwork is drawn around
    them (tools/artwork/monitor_layout.py mirrors these numbers): change both together. */
namespace corvane::monitor::layout
{
inline constexpr int width = 480, height = 352;

inline constexpr int headCentreX = 112, headCentreY = 140;
inline constexpr int headImageSize = 72;
// The turning head never reaches beyond this radius from its centre (nose and shadow included).
inline constexpr int headReach = 38;

inline const juce::Rectangle<int> inputCombo { 292, 42, 104, 22 };
inline const juce::Rectangle<int> bypassButton { 292, 74, 104, 22 };
inline const juce::Rectangle<int> statusPanel { 226, 108, 178, 130 };

inline constexpr int meterTop = 60, meterBottom = 214, meterWidth = 3;
inline constexpr int meterX[2] = { 426, 436 };
inline const juce::Rectangle<int> meterCaption { 426, 220, 15, 7 };

inline const juce::Rectangle<int> yawKnob { 14, 258, 93, 56 };
inline const juce::Rectangle<int> pitchKnob { 114, 258, 93, 56 };
inline const juce::Rectangle<int> rollKnob { 214, 258, 93, 56 };
inline const juce::Rectangle<int> gainKnob { 348, 252, 114, 70 };

inline const juce::Rectangle<int> aboutLines { 0, 322, 480, 30 };
// At the right end of the about lines' second line, the HRTF in use.
inline const juce::Rectangle<int> hrtfButton { 432, 337, 42, 14 };
} // namespace corvane::monitor::layout
