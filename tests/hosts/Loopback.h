// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the host tests need of the loopback network and of other programs: a free UDP port,
// raw datagrams, and liblo's command-line tools run without a shell.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace corvane::test
{

/** A UDP port on loopback that nobody holds right now. */
inline int freePort()
{
    const int s = socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    bind (s, (sockaddr*) &address, sizeof (address));
    socklen_t length = sizeof (address);
    getsockname (s, (sockaddr*) &address, &length);
    close (s);
    return ntohs (address.sin_port);
}

inline bool canBind (int port)
{
    const int s = socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    const bool bound = bind (s, (sockaddr*) &address, sizeof (address)) == 0;
    close (s);
    return bound;
}

inline void sendRaw (int port, const std::string& bytes)
{
    const int s = socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    sendto (s, bytes.data(), bytes.size(), 0, (sockaddr*) &address, sizeof (address));
    close (s);
}

/** Runs a program to its end, without a shell, so that OSC patterns reach it as written. */
inline int run (const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    pid_t child = 0;
    if (posix_spawnp (&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;

    int status = 0;
    waitpid (child, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

} // namespace corvane::test
