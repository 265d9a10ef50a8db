// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/HrtfSet.h"

#include <atomic>
#include <string>

namespace corvane::monitor
{

/** Reads an HRTF set from a SOFA file (SimpleFreeFieldHRIR), refusing anything else with a
    one-line reason.

    The file is read by our own code and parsed by libmysofa (without its normalisation or
    resampling); what it parses is checked before anything of it is used (see SofaContents and
    sofaLimits). Paths are UTF-8, on Windows too. Both calls block for as long as the reading
    takes (the isolated one at most its deadline, 20 s): call them on a background thread. Any
    number of threads may call them at once.
*/
class SofaReader
{
public:
    struct Result
    {
        bool ok = false;
        std::string error; // one line, for the editor, when not ok
        HrtfSet set;
    };

    /** Parses the file in this process. */
    static Result read (const std::string& path);

    /** Parses the file in a process of its own (a crash, a hang or a runaway there becomes a
        refusal here; see SofaReaderProcess): on Linux and other POSIX systems a forked child,
        on Windows rundll32 running the CorvaneReadSofa that the plug-in's DLL exports. Where
        Windows lets no child be started (or the code is in no DLL with that entry point), this
        is read, in this process. Once cancel is set (when given), the child is killed and the
        read refused within a few tens of milliseconds. */
    static Result readIsolated (const std::string& path, const std::atomic<bool>* cancel = nullptr);
};

} // namespace corvane::monitor
