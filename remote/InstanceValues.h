// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QuellmarAudioProcessor;

namespace corvane
{

/** What remote control reports of one instance: its five normalised parameters and the
    settings that its own addresses reach.
*/
struct InstanceValues
{
    float parameters[5] = { 0.5f, 0.5f, 0.25f, 0.0f, 0.9f };
    int outputConfig = 1;
    int attenuation = 0;
    bool showInScene = true;

    /** Reads them from a processor; message thread, through the registry's owner call. */
    static InstanceValues of (QuellmarAudioProcessor& processor);

    bool operator== (const InstanceValues& other) const;
};

} // namespace corvane
