// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemoteSettings.h"

#include <juce_data_structures/juce_data_structures.h>

namespace corvane
{
namespace
{
    constexpr const char* enabledKey = "oscEnabled";
    constexpr const char* portKey = "oscPort";
    constexpr const char* bindAddressKey = "oscBindAddress";
    constexpr const char* feedbackKey = "oscFeedback";

    juce::PropertiesFile::Options fileOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Corvane";
        options.folderName = "Kestrune";
        options.filenameSuffix = "settings";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1; // written only when asked to
        return options;
    }

    bool isPortNumber (int port)
    {
        return port >= 1 && port <= 65535;
    }

    juce::String normalisedBindAddress (const juce::String& text)
    {
        const auto address = text.trim();

        if (address.isEmpty() || address.equalsIgnoreCase ("localhost"))
            return RemoteSettings::loopback;

        return address;
    }
} // namespace

juce::File RemoteSettings::defaultFile()
{
#if JUCE_WINDOWS
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#else
    // The XDG base directory rules: a relative path in the variable is to be ignored.
    const auto configured = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto folder = juce::File::isAbsolutePath (configured) ? juce::File (configured)
                                                                : juce::File ("~/.config");
#endif

    return folder.getChildFile ("Kestrune").getChildFile ("Corvane.settings");
}

RemoteSettings RemoteSettings::load (const juce::File& file)
{
    RemoteSettings settings;

    if (!file.existsAsFile())
        return settings;

    juce::PropertiesFile properties (file, fileOptions());

    settings.enabled = properties.getIntValue (enabledKey, 0) != 0;

    const auto port = properties.getValue (portKey).trim();
    if (port.containsOnly ("0123456789") && isPortNumber (port.getIntValue()))
        settings.port = port.getIntValue();

    settings.bindAddress = normalisedBindAddress (properties.getValue (bindAddressKey));
    settings.feedback = properties.getValue (feedbackKey).trim();
    return settings;
}

bool RemoteSettings::save (const juce::File& file) const
{
    if (!file.getParentDirectory().createDirectory())
        return false;

    juce::PropertiesFile properties (file, fileOptions());
    properties.setValue (enabledKey, enabled ? 1 : 0);
    properties.setValue (portKey, port);
    properties.setValue (bindAddressKey, bindAddress);
    properties.setValue (feedbackKey, feedback);
    return properties.save();
}

bool RemoteSettings::getFeedbackDestination (juce::String& host, int& destinationPort) const
{
    const auto text = feedback.trim();
    const int colon = text.lastIndexOfChar (':');

    if (colon <= 0)
        return false;

    const auto portText = text.substring (colon + 1);

    if (portText.isEmpty() || !portText.containsOnly ("0123456789") || portText.length() > 5 || !isPortNumber (portText.getIntValue()))
        return false;

    host = text.substring (0, colon).trim();
    destinationPort = portText.getIntValue();
    return host.isNotEmpty();
}

bool RemoteSettings::operator== (const RemoteSettings& other) const
{
    return enabled == other.enabled && port == other.port && bindAddress == other.bindAddress && feedback == other.feedback;
}

} // namespace corvane
