// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/SofaReader.h"

#include <string>

namespace corvane::monitor
{

/** SofaReader::read in a child process (POSIX), so that a parser that crashes, hangs or
    allocates without end there becomes a one-line refusal here.

    The plug-in is a library in someone else's process, with no program of its own to start:
    the child is a fork() without exec. It runs our reader and libmysofa alone (glibc's malloc
    is safe after fork; nothing of the host's, no locks, no stdio), with its signals as the
    system's, no files but its pipe, no core dump, and limits on CPU time and (where no
    sanitizer reserves address space) on memory. It writes an HrtfSetMessage and _exits.

    The parent reads with poll() until a deadline and kills the child past it, accepts no more
    bytes than the header's counts within the reader's limits, checks every field, and always
    reaps the child. Waits for the child, at most the deadline (and what SIGKILL takes): call it
    on a background thread. Any number of threads may call it at once.
*/
class SofaReaderProcess
{
public:
    /** For the tests: what the child does in place of reading. */
    enum class Fault
    {
        none,
        crash,   // raises SIGSEGV
        hang,    // sleeps for ever
        garbage, // answers with a damaged message
        runaway  // allocates without end
    };

    struct Options
    {
        double deadlineSeconds = 20.0;
        Fault fault = Fault::none;
    };

    static SofaReader::Result read (const std::string& path, const Options& options);
};

} // namespace corvane::monitor
