// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "RemoteSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace corvane
{

/** Remote control for the whole host process: one OSC endpoint for every instance, open while
    at least one instance that a host made lives and the user has remote control on.

    The settings are read from the user's settings file when the first instance is made, and
    written by the scene window's panel. Instances made outside any plug-in format (the
    command-line renderer, for one) neither count nor open anything.

    Every function may be called from any thread and none waits for the message thread.
    Opening binds a socket and starts its thread; closing stops it, so it takes up to a
    hundredth of a second. What the settings held that could not be used is written to the
    standard error when they are read, whether or not remote control is on (for hosts without a
    screen), and shown in the panel. If the framework shuts down while the endpoint is open (a host that
    unloads the last instance on a thread of its own), the endpoint is closed before the
    message manager goes.
*/
class RemoteControl
{
public:
    struct Status
    {
        bool listening = false;
        juce::String text;        // "listening on 127.0.0.1:4001", or why not
        juce::int64 received = 0; // since the endpoint opened
        juce::int64 ignored = 0;
        juce::StringArray problems; // what in the settings could not be used, and what is instead
    };

    /** From a processor's constructor, once it is in the scene registry. */
    static void instanceCreated (juce::AudioProcessor::WrapperType wrapperType);

    /** From a processor's destructor, once the scene registry has let it go. */
    static void instanceDestroyed (juce::AudioProcessor::WrapperType wrapperType);

    static RemoteSettings getSettings();

    /** Writes the settings to the user's file and reopens the endpoint with them; false when
        the file could not be written (the settings still apply to this process). What was
        wrong with the file before is forgotten: these settings replace it.
    */
    static bool applySettings (const RemoteSettings& settings);

    static Status getStatus();

    /** Where the settings live. */
    static juce::File getSettingsFile() { return RemoteSettings::defaultFile(); }
};

} // namespace corvane
