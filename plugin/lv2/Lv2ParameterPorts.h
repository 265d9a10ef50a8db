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
    ports are therefore the host's record of the parameters, and what the host shows is what
    the audio must use:

    - a port value is applied when it differs from the last value seen on that port, so a port
      the host leaves alone does not undo a change the host was told of through the plug-in's
      window;
    - on the first run, and on the first run after a restore, every port's value is applied
      whatever it is: lilv-based hosts write the saved port values after the plug-in's own
      state, and a host with no saved values keeps showing the ones it has.

    Changes the host cannot be told of are not made at all (see
    QuellmarAudioProcessor::mayChangeParametersFromOutside).

    Ports are numbered from firstPortIndex in parameter order (Azimuth, Elevation, Distance,
    Width, Gain).
*/
class ParameterPorts
{
public:
    static constexpr int numPorts = 5;

    ParameterPorts (QuellmarAudioProcessor& processor, std::uint32_t firstPortIndex) noexcept;

    std::uint32_t getFirstPortIndex() const noexcept { return firstPort; }

    /** Takes the buffer of one of our ports and returns true; false for any other port. */
    bool connect (std::uint32_t port, void* data) noexcept;

    /** Audio thread: applies each port value that differs from the last one seen on its port,
        or every value after a restore. Values that are not finite are ignored. No lock, no
        allocation. */
    void applyChangedValues() noexcept;

    /** After the processor restored a state: the next run applies the ports' values, whatever
        they are. A port not connected yet applies the first value it shows. */
    void applyAllOnNextRun() noexcept;

private:
    QuellmarAudioProcessor& processor;
    const std::uint32_t firstPort;

    RelaxedAtomic<float*> buffers[numPorts];
    RelaxedAtomic<float> lastSeen[numPorts];
    RelaxedAtomic<bool> applyNextValue[numPorts];
};

} // namespace corvane::lv2
