// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstdint>

class QuellmarAudioProcessor;

namespace corvane::lv2
{

/** Corvane's LV2 plug-in, in front of the framework's.

    The framework's LV2 wrapper is compiled under another name (see plugin/CMakeLists.txt) and
    offers the parameters only as LV2 properties, which hosts neither save with their control
    values nor read back after a restore. This descriptor adds the five parameter ports
    (ParameterPorts) after the framework's ports and hands everything else to the framework:

    - instantiate makes the framework's instance and keeps it, with the processor it created
      and the ports, in an instance of our own, which is the handle hosts get;
    - connect_port keeps our ports and passes on the others; run applies changed port values,
      then runs the framework's instance;
    - the state interface saves and restores through the framework's, after which the ports'
      values are applied again (ParameterPorts::applyAllOnNextRun);
    - the processor is told that the host keeps the parameters, so that the scene window and
      remote control leave them alone unless the plug-in's window can tell the host.
    - the framework's build-time description writer is wrapped so that the dsp.ttl it writes
      declares the ports instead of the properties (DspTurtle).
*/
class PluginShim
{
public:
    static const LV2_Descriptor* getDescriptor() noexcept;

    /** What the UI needs of an instance made by this descriptor. */
    static LV2_Handle getFrameworkHandle (LV2_Handle instance) noexcept;
    static QuellmarAudioProcessor& getProcessor (LV2_Handle instance) noexcept;
    static std::uint32_t getFirstParameterPort (LV2_Handle instance) noexcept;

private:
    struct Instance;

    static LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features);
    static void connectPort (LV2_Handle, std::uint32_t port, void* data);
    static void activate (LV2_Handle);
    static void run (LV2_Handle, std::uint32_t numSamples);
    static void deactivate (LV2_Handle);
    static void cleanup (LV2_Handle);
    static const void* extensionData (const char* uri);

    static LV2_State_Status saveState (LV2_Handle, LV2_State_Store_Function, LV2_State_Handle, std::uint32_t flags, const LV2_Feature* const*);
    static LV2_State_Status restoreState (LV2_Handle, LV2_State_Retrieve_Function, LV2_State_Handle, std::uint32_t flags, const LV2_Feature* const*);
};

} // namespace corvane::lv2
