// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What an ordinary user meets, for tests that run as root: a check run in a child process that
// has given up root.

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace corvane::test
{

/** The exit status that says the child could not be made an ordinary user. */
constexpr int couldNotDropPrivileges = 77;

/** Runs the check in a forked child, as the user nobody when this process is root, and returns
    what the check returned (0 for passed), couldNotDropPrivileges, or -1 if the child died. The
    check may only do what is safe in the child of a process with threads: no waiting for other
    threads, no message loop.
*/
inline int runAsOrdinaryUser (const std::function<int()>& check)
{
    const pid_t child = fork();

    if (child == 0)
    {
        constexpr uid_t nobody = 65534;

        if (geteuid() == 0 && (setgid (nobody) != 0 || setuid (nobody) != 0))
            _exit (couldNotDropPrivileges);

        _exit (check());
    }

    int status = 0;

    if (child < 0 || waitpid (child, &status, 0) != child)
        return -1;

    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

} // namespace corvane::test
