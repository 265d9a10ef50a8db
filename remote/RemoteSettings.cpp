// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemoteSettings.h"

#include "SettingsXmlCheck.h"
#include "UdpSocket.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>
#include <optional>

namespace corvane
{
namespace
{
    constexpr const char* enabledKey = "oscEnabled";
    constexpr const char* portKey = "oscPort";
    constexpr const char* bindAddressKey = "oscBindAddress";
    constexpr const char* feedbackKey = "oscFeedback";
    constexpr const char* defaultHrtfKey = "defaultHrtf";

    bool isPortNumber (int port)
    {
        return port >= 1 && port <= 65535;
    }

    /** A name as the name service takes it (letters, digits, '-', '.'), or an IPv4 address. */
    bool isHostName (const juce::String& text)
    {
        return text.isNotEmpty() && text.length() <= 253 && text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") && !text.startsWithChar ('-') && !text.startsWithChar ('.');
    }

    /** The text of a settings file, if it is one we are willing to parse: small, UTF-8,
        without NULs, without a document type (whose entities an XML reader would expand), and
        well-formed XML no deeper than the check allows (the XML reader recurses per level).
    */
    std::optional<juce::String> checkedText (const char* data, size_t size, const juce::String& name, juce::StringArray& problems)
    {
        if (size > (size_t) RemoteSettings::maxFileSize)
        {
            problems.add (name + " is larger than " + juce::String (RemoteSettings::maxFileSize / 1024) + " kB: using the defaults");
            return std::nullopt;
        }

        // A byte-order mark, as some editors write: the XML reader would take it for text.
        if (size >= 3 && std::memcmp (data, "\xef\xbb\xbf", 3) == 0)
        {
            data += 3;
            size -= 3;
        }

        if (std::memchr (data, 0, size) != nullptr || !SettingsXmlCheck::isUtf8 (data, size))
        {
            problems.add (name + " is not UTF-8 text: using the defaults");
            return std::nullopt;
        }

        auto text = juce::String::fromUTF8 (data, (int) size);

        if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        {
            problems.add (name + " declares a document type: using the defaults");
            return std::nullopt;
        }

        if (const auto problem = SettingsXmlCheck::findProblem (data, size); problem.isNotEmpty())
        {
            problems.add (name + " " + problem + ": using the defaults");
            return std::nullopt;
        }

        return text;
    }

    /** The file's key-value pairs, in the framework's properties-file form. */
    juce::StringPairArray readValues (const char* data, size_t size, const juce::String& name, juce::StringArray& problems)
    {
        juce::StringPairArray values;
        const auto text = checkedText (data, size, name, problems);

        if (!text)
            return values;

        const auto xml = juce::parseXMLIfTagMatches (*text, "PROPERTIES");

        if (xml == nullptr)
        {
            problems.add (name + " is not a settings file: using the defaults");
            return values;
        }

        for (const auto* entry : xml->getChildWithTagNameIterator ("VALUE"))
            if (entry->hasAttribute ("name"))
                values.set (entry->getStringAttribute ("name"), entry->getStringAttribute ("val"));

        return values;
    }

    /** 0 or 1, and the words people write for them; nothing for anything else. */
    std::optional<bool> readSwitch (const juce::String& text)
    {
        for (const char* on : { "1", "yes", "true", "on" })
            if (text.equalsIgnoreCase (on))
                return true;

        for (const char* off : { "0", "no", "false", "off" })
            if (text.equalsIgnoreCase (off))
                return false;

        return std::nullopt;
    }

    juce::String normalisedBindAddress (const juce::String& text)
    {
        const auto address = text.trim();

        if (address.isEmpty() || address.equalsIgnoreCase ("localhost"))
            return RemoteSettings::loopback;

        return address;
    }
} // namespace

juce::File RemoteSettings::defaultFile (const char* fileName)
{
#if JUCE_WINDOWS
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#else
    // The XDG base directory rules: a relative path in the variable is to be ignored.
    const auto configured = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto folder = juce::File::isAbsolutePath (configured) ? juce::File (configured)
                                                                : juce::File ("~/.config");
#endif

    return folder.getChildFile ("Kestrune").getChildFile (fileName);
}

RemoteSettings RemoteSettings::load (const juce::File& file, const RemoteSettings& defaults)
{
    if (!file.existsAsFile())
    {
        RemoteSettings settings = defaults;
        settings.problems.clear();
        return settings;
    }

    const auto name = file.getFullPathName();
    juce::FileInputStream input (file);

    if (input.failedToOpen())
    {
        RemoteSettings settings = defaults;
        settings.problems.clear();
        settings.problems.add (name + " cannot be read: using the defaults");
        return settings;
    }

    // Never more than one byte past the limit, however large the file has become.
    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock (bytes, (ssize_t) maxFileSize + 1);
    return read (bytes.getData(), bytes.getSize(), name, defaults);
}

RemoteSettings RemoteSettings::read (const void* data, size_t size, const juce::String& fileName, const RemoteSettings& defaults)
{
    RemoteSettings settings = defaults;
    settings.problems.clear();

    const auto values = readValues (static_cast<const char*> (data), size, fileName, settings.problems);
    const auto value = [&values] (const char* key)
    { return values.getValue (key, {}).trim(); };

    if (const auto enabled = value (enabledKey); enabled.isNotEmpty())
    {
        if (const auto on = readSwitch (enabled))
            settings.enabled = *on;
        else
            settings.problems.add (juce::String (enabledKey) + " \"" + enabled + "\" is not 0 or 1: using " + (defaults.enabled ? "1" : "0"));
    }

    if (const auto port = value (portKey); port.isNotEmpty())
    {
        if (port.length() <= 5 && port.containsOnly ("0123456789") && isPortNumber (port.getIntValue()))
            settings.port = port.getIntValue();
        else
            settings.problems.add (juce::String (portKey) + " \"" + port + "\" is not a port number (1 to 65535): using " + juce::String (defaults.port));
    }

    const auto bindAddress = normalisedBindAddress (value (bindAddressKey));

    if (UdpSocket::isIPv4Address (bindAddress))
        settings.bindAddress = bindAddress;
    else
        settings.problems.add (juce::String (bindAddressKey) + " \"" + bindAddress + "\" is not an IPv4 address: using " + loopback);

    settings.feedback = value (feedbackKey);
    settings.defaultHrtf = value (defaultHrtfKey);
    juce::String host;
    int destinationPort = 0;

    if (settings.feedback.isNotEmpty() && !settings.getFeedbackDestination (host, destinationPort))
        settings.problems.add (juce::String (feedbackKey) + " \"" + settings.feedback + "\" is not host:port: no feedback is sent");

    return settings;
}

bool RemoteSettings::save (const juce::File& file) const
{
    if (!file.getParentDirectory().createDirectory())
        return false;

    // Written whole, in the framework's properties-file form, without reading what was there.
    juce::XmlElement xml ("PROPERTIES");

    const auto add = [&xml] (const char* key, const juce::String& value)
    {
        auto* entry = xml.createNewChildElement ("VALUE");
        entry->setAttribute ("name", key);
        entry->setAttribute ("val", value);
    };

    add (enabledKey, enabled ? "1" : "0");
    add (portKey, juce::String (port));
    add (bindAddressKey, bindAddress);
    add (feedbackKey, feedback);

    if (defaultHrtf.isNotEmpty())
        add (defaultHrtfKey, defaultHrtf);

    juce::TemporaryFile temporary (file);
    return xml.writeTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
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

    const auto name = text.substring (0, colon).trim();

    if (!isHostName (name))
        return false;

    host = name;
    destinationPort = portText.getIntValue();
    return true;
}

bool RemoteSettings::operator== (const RemoteSettings& other) const
{
    return enabled == other.enabled && port == other.port && bindAddress == other.bindAddress && feedback == other.feedback;
}

} // namespace corvane
