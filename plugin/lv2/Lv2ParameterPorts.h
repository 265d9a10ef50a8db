// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../../encoder/RelaxedAtomic.h"

#include <cstdint>

class QuellmarAudioProcessor;

namespace corvane::lv2
{

/** The five control input ports through which LV2 hosts set, save and restore the parameters.

    LV2 hosts keep the values of control ports themselves: they save them with a session or a
    preset, write them back when they restore one and read them to show the parameters. The
    processor's own values change through other paths too (its saved state, the editor, the
    scene window), so a port value is applied only when it differs from the last value seen
    on that port: a port the host leaves alone never overrides the processor.

    Ports are numbered from firstPortIndex in parameter order (Azimuth, Elevation, Distance,
    Width, Gain).
*/
class ParameterPorts
{
public:
    static constexpr int numPorts = 5;

    /** Starts with the processor's values as seen, so a host that sets a port to anything
        else before the first run is obeyed. */
    ParameterPorts (QuellmarAudioProcessor& processor, std::uint32_t firstPortIndex) noexcept;

    std::uint32_t getFirstPortIndex() const noexcept { return firstPort; }

    /** Takes the buffer of one of our ports and returns true; false for any other port. */
    bool connect (std::uint32_t port, void* data) noexcept;

    /** Audio thread: applies each port value that differs from the last one seen on its port.
        Values that are not finite are ignored. No lock, no allocation. */
    void applyChangedValues() noexcept;

    /** After the processor restored a state: the values in the ports now are taken as seen
        without being applied, so that a host that writes its old values back does not undo
        the restore, while one that then sets the state's port values gets them applied.
        A port not connected yet adopts the first value it shows. */
    void adoptCurrentValues() noexcept;

private:
    QuellmarAudioProcessor& processor;
    const std::uint32_t firstPort;

    RelaxedAtomic<float*> buffers[numPorts];
    RelaxedAtomic<float> lastSeen[numPorts];
    RelaxedAtomic<bool> adoptNextValue[numPorts];
};

} // namespace corvane::lv2
