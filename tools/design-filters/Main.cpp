// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// corvane-design-filters: Corvane Monitor's built-in decoding filters, designed from an HRTF set
// by the same code as the plug-in designs a user's set with.
//
//     corvane-design-filters [--sofa FILE] --out DIR
//
// writes DIR/corvane-binaural-<rate>.bin for 44.1, 48, 88.2 and 96 kHz (resources/binaural holds
// what it writes from the MIT KEMAR set Debian ships).

#include "monitor/BinauralFilterFile.h"
#include "monitor/hrtf/BinauralDesigner.h"
#include "monitor/hrtf/SofaReader.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
int fail (const std::string& message)
{
    std::fprintf (stderr, "corvane-design-filters: %s\n", message.c_str());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    std::string sofa = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa", out;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if ((argument == "--sofa" || argument == "--out") && i + 1 < argc)
            (argument == "--sofa" ? sofa : out) = argv[++i];
        else
            return fail ("usage: corvane-design-filters [--sofa FILE] --out DIR");
    }

    if (out.empty())
        return fail ("usage: corvane-design-filters [--sofa FILE] --out DIR");

    const auto read = corvane::monitor::SofaReader::read (sofa);

    if (!read.ok)
        return fail (sofa + ": " + read.error);

    for (const int rate : { 44100, 48000, 88200, 96000 })
    {
        const auto designed = corvane::monitor::BinauralDesigner::design (read.set, rate);

        if (!designed.ok)
            return fail (std::to_string (rate) + " Hz: " + designed.error);

        const auto bytes = corvane::monitor::BinauralFilterFile::write (designed.filters);
        const auto path = out + "/corvane-binaural-" + std::to_string (rate) + ".bin";
        std::ofstream file (path, std::ios::binary | std::ios::trunc);

        if (bytes.empty() || !file.write (bytes.data(), (std::streamsize) bytes.size()) || !file.flush())
            return fail ("cannot write " + path);

        std::printf ("%s: %d taps, %s, latency %d samples\n", path.c_str(), designed.filters.length(), designed.filters.isSymmetric() ? "four filters (a mirror-image set)" : "eight filters", designed.filters.latency);
    }

    return 0;
}
