// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings file's reader, which both plug-ins use, from whatever bytes a user's file holds:
// reading must not crash, recurse without bound or read outside them, and what it keeps is
// usable. And the check's promise: text it passes is read by the framework's XML reader as a
// document, nested no deeper than the check allows.

#include "remote/RemoteSettings.h"
#include "remote/SettingsXmlCheck.h"
#include "remote/UdpSocket.h"

#include <cstdlib>
#include <cstring>

namespace
{
/** 1 for an element without child elements (text is no level: the reader reads it without
    recursing); stops counting past the check's limit.
*/
int depthOf (const juce::XmlElement& element, int depth = 1)
{
    int deepest = depth;

    if (depth <= corvane::SettingsXmlCheck::maxDepth)
        for (const auto* child : element.getChildIterator())
            if (!child->isTextElement())
                deepest = std::max (deepest, depthOf (*child, depth + 1));

    return deepest;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using corvane::RemoteSettings;

    // The first byte picks the defaults: Corvane's (off) or Corvane Monitor's (on, port 7000).
    RemoteSettings defaults;
    if (size > 0 && data[0] % 2 == 1)
    {
        defaults.enabled = true;
        defaults.port = 7000;
    }

    const auto settings = RemoteSettings::read (data, size, "fuzz.settings", defaults);

    if (settings.port < 1 || settings.port > 65535 || !corvane::UdpSocket::isIPv4Address (settings.bindAddress))
        std::abort();

    const auto* text = reinterpret_cast<const char*> (data);

    if (size > (size_t) RemoteSettings::maxFileSize || std::memchr (text, 0, size) != nullptr || !corvane::SettingsXmlCheck::isUtf8 (text, size) || corvane::SettingsXmlCheck::findProblem (text, size).isNotEmpty())
        return 0;

    juce::XmlDocument document (juce::String::fromUTF8 (text, (int) size));
    const auto xml = document.getDocumentElement();

    if (xml == nullptr || depthOf (*xml) > corvane::SettingsXmlCheck::maxDepth)
        std::abort();

    return 0;
}
