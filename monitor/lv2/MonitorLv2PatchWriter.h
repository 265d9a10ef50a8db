// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/lv2/MonitorLv2Uris.h"

#include <lv2/atom/atom.h>

#include <cstdint>

namespace corvane::monitor::lv2
{

/** Writes the notify port's sequence for one run: patch:Set messages of the HRTF property, each
    whole or not at all within the room the host gave. No allocation, no lock: audio thread.
*/
class MonitorLv2PatchWriter
{
public:
    /** Starts an empty sequence in the port (its atom.size, as the host left it, is the room).
        Nothing is written where there is no port, no room for a sequence or no URID map. */
    void begin (LV2_Atom_Sequence* port, const MonitorLv2Uris& uris) noexcept;

    /** Appends, at the run's first frame, patch:Set of the HRTF property to path (length bytes,
        without the NUL; empty for the built-in set); false when it does not fit. */
    bool writeHrtf (const char* path, uint32_t length) noexcept;

    /** The bytes one such message takes in a sequence. */
    static uint32_t messageBytes (uint32_t pathLength) noexcept;

private:
    LV2_Atom_Sequence* sequence = nullptr;
    uint32_t room = 0; // bytes of sequence body the host's buffer holds
    const MonitorLv2Uris* uris = nullptr;
};

} // namespace corvane::monitor::lv2
