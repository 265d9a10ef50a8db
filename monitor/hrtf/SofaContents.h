// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/SofaReader.h"

#include <string>

struct MYSOFA_HRTF;

namespace corvane::monitor
{

/** What libmysofa parsed, checked by our own code before anything of it is used, and made an
    HrtfSet: a SimpleFreeFieldHRIR set within sofaLimits, one sample rate, finite directions in
    degrees (cartesian positions converted), whole-sample delays applied, finite responses that
    are not all silent, the first of duplicate directions kept, and a name for the editor.
    libmysofa's arrays are flat: their sizes are checked against the dimensions here. */
class SofaContents
{
public:
    /** fileName names the set when its attributes do not. */
    static SofaReader::Result toSet (const MYSOFA_HRTF& parsed, const std::string& fileName);
};

} // namespace corvane::monitor
