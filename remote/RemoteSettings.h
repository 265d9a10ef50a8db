// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{

/** The user's remote-control settings, shared by every host process of the user and kept
    apart from any plug-in state: a properties file in the framework's XML form, with the keys
    oscEnabled (0 or 1), oscPort, oscBindAddress and oscFeedback ("host:port", empty for none).
    Corvane Monitor's file may also name defaultHrtf, the SOFA file new instances decode with.
*/
struct RemoteSettings
{
    static constexpr int defaultPort = 4001;
    static constexpr int replyPort = 4002; // where answers go when no feedback destination is set
    static constexpr const char* loopback = "127.0.0.1";
    static constexpr const char* allInterfaces = "0.0.0.0";

    bool enabled = false;
    int port = defaultPort;
    juce::String bindAddress = loopback;
    juce::String feedback;
    juce::String defaultHrtf;

    /** What the file held that could not be used, each with what is used instead, for the
        panel and the log. Not part of the settings themselves.
    */
    juce::StringArray problems;

    /** A settings file larger than this is not read. */
    static constexpr juce::int64 maxFileSize = 64 * 1024;

    /** $XDG_CONFIG_HOME/Kestrune/Corvane.settings (~/.config when unset) on Linux,
        %APPDATA%\Kestrune\Corvane.settings on Windows.
    */
    static juce::File defaultFile (const char* fileName = "Corvane.settings");

    /** The settings in a file; `defaults` for whatever is missing (except an empty bind address,
        which is the loopback), and for what is unusable, each such value named in `problems`.
        The file's bytes are checked before the XML reader sees them (see SettingsXmlCheck).
        oscEnabled takes 0 or 1, and also no or yes, false or true, off or on.
    */
    static RemoteSettings load (const juce::File& file, const RemoteSettings& defaults);
    static RemoteSettings load (const juce::File& file) { return load (file, RemoteSettings()); }

    /** The same from a file's bytes, however many; `fileName` names the file in `problems`. */
    static RemoteSettings read (const void* data, size_t size, const juce::String& fileName, const RemoteSettings& defaults);

    /** Writes the settings, making the folder if needed. */
    bool save (const juce::File& file) const;

    /** The feedback destination, if one is set and readable as host:port (a host name or an
        IPv4 address, and a port 1 … 65535).
    */
    bool getFeedbackDestination (juce::String& host, int& destinationPort) const;

    /** Compares what remote control and head tracking listen with (not defaultHrtf). */
    bool operator== (const RemoteSettings& other) const;
    bool operator!= (const RemoteSettings& other) const { return !operator== (other); }
};

} // namespace corvane
