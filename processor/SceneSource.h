// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_graphics/juce_graphics.h>

class QuellmarAudioProcessor;

/** What the shared scene knows of one plug-in instance: a snapshot of its direction, distance,
    width and colours, and the pad position at which the scene draws it.

    Records are plain values, copied field by field; two records are equal when they describe
    the same processor. The registry keeps the live ones; readers work on copies.
*/
struct SceneSource
{
    static constexpr juce::uint32 nearColour = 0xffd50d1b; // dots of a source closer than 1 m

    SceneSource() = default;

    /** A snapshot of the processor's parameters, in the default colour. */
    explicit SceneSource (QuellmarAudioProcessor& processor);

    SceneSource (const SceneSource&) = default;
    SceneSource& operator= (const SceneSource&) = default;
    ~SceneSource() { owner = nullptr; }

    bool operator== (const SceneSource& other) const noexcept { return owner == other.owner; }
    bool operator!= (const SceneSource& other) const noexcept { return owner != other.owner; }

    /** Reloads the parameters, colours and track name from the owner. */
    void reloadFromOwner();

    bool isVisible = true;
    float azimuth = 0.5f;
    float elevation = 0.5f;
    float distance = 0.25f;
    float width = 0.0f;
    float padX = 0.5f;
    float padY = 0.5f;
    juce::Colour dotColour { 0xff0b72f2 };
    juce::Colour markerColour { 0xff0b72f2 };
    QuellmarAudioProcessor* owner = nullptr;

    /** Names the instance for as long as the process runs: unlike the owner's address, it is
        never handed to a later instance, so a reader holding it cannot mistake one for another.
    */
    juce::uint64 serial = 0;

    /** Whether the host has finished setting the instance up (it has been prepared to play and
        not released since). Only then does the scene call into it: while a host's wrapper is
        still building or already dismantling an instance, the instance's listeners are in flux.
    */
    bool isPrepared = false;

    /** The name the host gives the instance's track; empty when it gives none. */
    juce::String trackName;

    /** For a source of another process of this computer (which has no owner here): that
        process, and where its values are in the shared scene. Zero for the instances of this one.
    */
    juce::uint32 processId = 0;
    juce::String processName;
    int objectNumber = 0; // its number in its own process
    float gain = 0.9f;    // its normalised Gain, and its settings, for remote control here
    int outputConfig = 1, attenuation = 0;
    juce::uint64 joinedMs = 0; // when it joined the scene of the computer (ms, on the clock all processes share)
    int sharedSlot = -1;
    juce::uint64 sharedId = 0;

    bool isElsewhere() const noexcept { return processId != 0; }
};
