// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "EndpointListening.h"

namespace corvane
{

// Tries to listen where the settings ask, with at most one more try on the loopback, and puts the
// outcome into words. open() records the address, port and result as it goes, and describe()
// builds its text from those three alone, so the text tells of the last try, not of what the
// settings asked for.
EndpointListening EndpointListening::open (DatagramReceiver& receiver, const RemoteSettings& settings)
{
    EndpointListening listening;
    listening.address = settings.bindAddress;
    listening.port = settings.port;
    listening.result = receiver.open (listening.address, listening.port);

    // Only a refused address leads to a second try; a port in use is reported as it is.
    if (listening.result == UdpSocket::Result::badAddress && listening.address != RemoteSettings::loopback)
    {
        // Built before the address is overwritten, since it names the refused one.
        listening.fallback = "oscBindAddress \"" + listening.address + "\" is not an address of this computer: listening on " + RemoteSettings::loopback + " instead";
        listening.address = RemoteSettings::loopback;
        listening.result = receiver.open (listening.address, listening.port);
    }

    return listening;
}

juce::String EndpointListening::describe() const
{
    const auto portText = juce::String (port);

    switch (result)
    {
        case UdpSocket::Result::bound:
            return "listening on " + address + ":" + portText + (address == RemoteSettings::allInterfaces ? " (all network interfaces)" : "");
        case UdpSocket::Result::portInUse:
            return "port " + portText + " is in use by another program";
        case UdpSocket::Result::needsPermission:
            return "port " + portText + " needs permission" + (port < 1024 ? " (ports below 1024 are reserved)" : "");
        case UdpSocket::Result::badAddress:
            return address + " is not an address of this computer";
        case UdpSocket::Result::noSocket:
            break;
    }

    return "cannot open a network socket";
}

} // namespace corvane
