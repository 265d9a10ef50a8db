// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/HrtfSet.h"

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

    /** Parses the file in a process of its own where the platform allows (a crash or a runaway
        there becomes a refusal here): on Linux and other POSIX systems, a forked child (see
        SofaReaderProcess). On Windows this is read, in this process: there a file that crashes
        the parser takes the host with it. */
    static Result readIsolated (const std::string& path);
};

} // namespace corvane::monitor
