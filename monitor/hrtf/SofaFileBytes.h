// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::monitor
{

/** A SOFA file's bytes, read by our own code before any parser sees them: a regular file of
    at most maxBytes, starting with the HDF5 signature, as long as its superblock says it is.
    Each refusal is one sentence for the editor. */
class SofaFileBytes
{
public:
    struct Result
    {
        bool ok = false;
        std::string error;
        std::vector<char> bytes;
    };

    /** path is UTF-8 (also on Windows). */
    static Result read (const std::string& path, std::int64_t maxBytes);

    /** The check of the bytes themselves: the signature at the start, and no fewer bytes than
        the superblock's end-of-file address. Empty when they pass, else the refusal. */
    static std::string checkContainer (const char* bytes, std::size_t size);
};

} // namespace corvane::monitor
