// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/HrtfSet.h"

#include <string>

namespace corvane::monitor
{

/** Reads an HRTF set from a SOFA file (SimpleFreeFieldHRIR), refusing anything else with a
    one-line reason. */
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
        there becomes a refusal here); otherwise as read. */
    static Result readIsolated (const std::string& path);
};

} // namespace corvane::monitor
