// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class QuellmarAudioProcessor;

/** The blob in which hosts keep an instance's state inside their projects and presets.

    Layout, all integers little-endian: the magic number 0x21324356, the length L of the XML
    text, the text itself (one line, no declaration: a root "Root" with one child per value,
    the key as tag and the value as text), then a zero byte. Saved projects hold these bytes,
    so the writer must never change them; the reader accepts any order, any case of the tags
    and missing keys, and ignores anything it cannot read. A key added later is written only
    while its setting is not the initial one (widgetColourFollowsTrack, after the others), so
    that every other state keeps its bytes and older readers skip a child they do not know.
*/
namespace SavedState
{
constexpr juce::uint32 magicNumber = 0x21324356;

/** Replaces the block's contents with the instance's state. */
void write (QuellmarAudioProcessor& processor, juce::MemoryBlock& destination);

/** Applies a blob; a blob that is not one of ours changes nothing. */
void restore (QuellmarAudioProcessor& processor, const void* data, int sizeInBytes);
} // namespace SavedState
