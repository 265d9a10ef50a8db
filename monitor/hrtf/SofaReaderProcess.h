// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/SofaReader.h"

#include <atomic>
#include <string>

namespace corvane::monitor
{

/** SofaReader::read in a child process, so that a parser that crashes, hangs or allocates
    without end there becomes a one-line refusal here.

    The plug-in is a library in someone else's process, with no program of its own to start.

    On POSIX systems the child is a fork() without exec. It runs our reader and libmysofa alone
    (glibc's malloc is safe after fork; nothing of the host's, no locks, no stdio), with its
    signals as the system's, no files but its pipe, no core dump, and limits on CPU time and
    (where no sanitizer reserves address space) on memory. It writes an HrtfSetMessage and
    _exits.

    On Windows the child is the system's rundll32, which loads the library that holds this code
    and calls its exported CorvaneReadSofa (see runChild), given the path as hex. It inherits
    the write end of a pipe and nothing else, runs in a job object that limits its memory,
    starts no process and ends with the job's last handle (so with the host, should the host
    die), gets no console, ends a crash at once with its exception's code (no error dialog, no
    debugger) and otherwise ends with ExitProcess. Where no child can be started (rundll32 missing or forbidden, code
    linked into a program or a library without the entry point), this reads in the calling
    process: a host that forbids processes is usually a sandbox of its own, and a set that
    could never be loaded there would help no one. A path too long for rundll32's command line
    (over about 16,000 bytes) is refused.

    The parent reads the answer as it comes until a deadline, kills the child past it, accepts
    no more bytes than the header's counts within the reader's limits, checks every field, and
    always reaps the child. Waits for the child, at most the deadline (and what killing it
    takes): call it on a background thread. Any number of threads may call it at once.
*/
class SofaReaderProcess
{
public:
    /** For the tests: what the child does in place of reading. */
    enum class Fault
    {
        none,
        crash,   // a segmentation fault (POSIX) or an access violation (Windows)
        hang,    // sleeps for ever
        garbage, // answers with a damaged message
        runaway  // allocates without end
    };

    struct Options
    {
        double deadlineSeconds = 20.0;
        Fault fault = Fault::none;
        /** Looked at every few tens of milliseconds while the child works: once set, the child is
            killed and the read refused ("Cancelled."). */
        const std::atomic<bool>* cancel = nullptr;
#if defined(_WIN32)
        /** The DLL whose CorvaneReadSofa the child runs (UTF-8); empty: the one holding this
            code, or none (and so this process) when that exports no reader. */
        std::string readerLibrary;
#endif
    };

    static SofaReader::Result read (const std::string& path, const Options& options);

#if defined(_WIN32)
    /** The child's side, called by the library's CorvaneReadSofa with rundll32's command line:
        checks it, reads, writes the message to the inherited pipe and ends the process. */
    [[noreturn]] static void runChild (const char* commandLine) noexcept;

    /** The library holding this code (UTF-8) when it exports CorvaneReadSofa, else empty. */
    static std::string thisReaderLibrary();
#endif
};

} // namespace corvane::monitor
