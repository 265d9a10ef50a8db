// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/hrtf/Sha256.h"

#include <string>

namespace corvane::monitor
{

/** Where the decoding filters in use came from: the built-in set, or a file a user chose. */
struct HrtfSource
{
    bool builtIn = true;
    std::string name;                                         // the set's own name (from the file's attributes)
    std::string path;                                         // the file as chosen, in this computer's form
    Sha256::Digest hash {};                                   // of the file's bytes
    float coverage = 1.0f;                                    // share of the sphere the set's directions cover
    float lowestElevation = -90.0f, highestElevation = 90.0f; // degrees

    /** The last part of path. */
    std::string fileName() const;

    static constexpr const char* builtInName = "Built-in (MIT KEMAR)";
};

} // namespace corvane::monitor
