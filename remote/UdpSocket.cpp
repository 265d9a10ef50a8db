// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "UdpSocket.h"

#if JUCE_WINDOWS
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #define WIN32_LEAN_AND_MEAN
    #include <winsock2.h>
    #include <ws2tcpip.h>
#else
    #include <arpa/inet.h>
    #include <cerrno>
    #include <netinet/in.h>
    #include <poll.h>
    #include <sys/socket.h>
    #include <unistd.h>
#endif

namespace corvane
{
namespace
{
#if JUCE_WINDOWS
    using Handle = SOCKET;
    const Handle noHandle = INVALID_SOCKET;

    bool startSockets()
    {
        WSADATA data;
        return WSAStartup (MAKEWORD (2, 2), &data) == 0;
    }

    void stopSockets() { WSACleanup(); }
    void closeHandle (Handle h) { closesocket (h); }
    // Another socket's exclusive use of the port is refused as access, not as use.
    bool portWasInUse() { return WSAGetLastError() == WSAEADDRINUSE || WSAGetLastError() == WSAEACCES; }
    bool portNeedsPermission() { return false; }
#else
    using Handle = int;
    const Handle noHandle = -1;

    bool startSockets() { return true; }
    void stopSockets() {}
    void closeHandle (Handle h) { ::close (h); }
    bool portWasInUse() { return errno == EADDRINUSE; }
    bool portNeedsPermission() { return errno == EACCES; }
#endif

    Handle toHandle (juce::pointer_sized_int h)
    {
        return (Handle) h;
    }

    bool parseAddress (const juce::String& text, in_addr& address)
    {
        return UdpSocket::isIPv4Address (text) && inet_pton (AF_INET, text.toRawUTF8(), &address) == 1;
    }

    template<typename Value>
    bool setOption (Handle h, int level, int name, Value value)
    {
        return setsockopt (h, level, name, reinterpret_cast<const char*> (&value), sizeof (value)) == 0;
    }
} // namespace

UdpSocket::UdpSocket()
    : handle ((juce::pointer_sized_int) noHandle)
{
}

UdpSocket::~UdpSocket()
{
    close();
}

bool UdpSocket::isIPv4Address (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ".", {});

    if (parts.size() != 4)
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || !part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;

    return true;
}

UdpSocket::Result UdpSocket::bind (const juce::String& ipv4Address, int port)
{
    close();

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((unsigned short) port);

    if (port < 0 || port > 65535 || !parseAddress (ipv4Address, address.sin_addr))
        return Result::badAddress;

    if (!startSockets())
        return Result::noSocket;

    const Handle h = socket (AF_INET, SOCK_DGRAM, 0);

    if (h == noHandle)
    {
        stopSockets();
        return Result::noSocket;
    }

#if JUCE_WINDOWS
    setOption (h, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (BOOL) TRUE);
    u_long nonBlocking = 1;
    ioctlsocket (h, FIONBIO, &nonBlocking);
#endif
    setOption (h, SOL_SOCKET, SO_RCVBUF, (int) wantedReceiveBufferSize);

    if (::bind (h, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        const bool inUse = portWasInUse();
        const bool needsPermission = portNeedsPermission();
        closeHandle (h);
        stopSockets();

        // The system checks the address before the port's privilege.
        if (needsPermission)
            return Result::needsPermission;

        if (!inUse)
            return Result::badAddress;

        // The address is ours if any port can be had on it; then it is this one that is taken.
        UdpSocket probe;
        return probe.bind (ipv4Address, 0) == Result::bound ? Result::portInUse : Result::badAddress;
    }

    handle = (juce::pointer_sized_int) h;
    return Result::bound;
}

void UdpSocket::close()
{
    if (toHandle (handle) == noHandle)
        return;

    closeHandle (toHandle (handle));
    handle = (juce::pointer_sized_int) noHandle;
    stopSockets();
}

int UdpSocket::waitForDatagram (int milliseconds)
{
    if (toHandle (handle) == noHandle)
        return -1;

#if JUCE_WINDOWS
    WSAPOLLFD entry { toHandle (handle), POLLRDNORM, 0 };
    const int ready = WSAPoll (&entry, 1, milliseconds);
#else
    pollfd entry { toHandle (handle), POLLIN, 0 };
    const int ready = poll (&entry, 1, milliseconds);

    if (ready < 0 && errno == EINTR)
        return 0;
#endif

    return ready < 0 ? -1 : (ready > 0 ? 1 : 0);
}

int UdpSocket::receive (void* buffer, int capacity, juce::String& senderHost, int& senderPort)
{
    if (toHandle (handle) == noHandle)
        return -1;

    sockaddr_in sender {};
    socklen_t senderLength = sizeof (sender);

#if JUCE_WINDOWS
    const int size = recvfrom (toHandle (handle), static_cast<char*> (buffer), capacity, 0, reinterpret_cast<sockaddr*> (&sender), &senderLength);

    if (size < 0)
    {
        const int error = WSAGetLastError();

        if (error == WSAEWOULDBLOCK)
            return 0;

        // A datagram too large for the buffer, or an earlier send that bounced: take the next.
        if (error == WSAEMSGSIZE)
            return capacity + 1;

        return error == WSAECONNRESET ? 0 : -1;
    }
#else
    const auto size = (int) recvfrom (toHandle (handle), buffer, (size_t) capacity, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*> (&sender), &senderLength);

    if (size < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
#endif

    char text[INET_ADDRSTRLEN] = {};
    senderHost = inet_ntop (AF_INET, &sender.sin_addr, text, sizeof (text)) != nullptr ? juce::String (text) : juce::String();
    senderPort = ntohs (sender.sin_port);
    return size;
}

int UdpSocket::getReceiveBufferSize() const
{
    int size = 0;
    socklen_t length = sizeof (size);

    if (toHandle (handle) == noHandle || getsockopt (toHandle (handle), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*> (&size), &length) != 0)
        return 0;

    return size;
}

int UdpSocket::getBoundPort() const
{
    sockaddr_in address {};
    socklen_t length = sizeof (address);

    if (toHandle (handle) == noHandle || getsockname (toHandle (handle), reinterpret_cast<sockaddr*> (&address), &length) != 0)
        return -1;

    return ntohs (address.sin_port);
}

} // namespace corvane
