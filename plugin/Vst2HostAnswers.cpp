// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Vst2HostAnswers.h"

#include <atomic>
#include <cstring>

namespace corvane
{

using namespace vst2;

namespace
{
    // Every instance carries the same framework dispatcher, so one slot serves them all. It is
    // written when an instance is made and read on whatever thread the host calls from.
    std::atomic<AEffectDispatcherProc> frameworkDispatcher { nullptr };

    struct Capability
    {
        const char* name;
        VstIntPtr answer;
    };

    constexpr Capability capabilities[] = {
        { "receiveVstEvents", 1 },
        { "receiveVstMidiEvent", 1 },
        { "receiveVstMidiEvents", 1 },
        { "sendVstEvents", -1 },
        { "sendVstMidiEvent", -1 },
        { "sendVstMidiEvents", -1 },
        { "receiveVstTimeInfo", 1 },
        { "conformsToWindowRules", 1 },
        { "bypass", 1 },
        { "openCloseAnyThread", -1 },
    };

    constexpr int supportedChannelCounts[][2] = { { 1, 4 }, { 2, 4 } };

    static_assert (Vst2HostAnswers::decimalVersion (0x10100) == 110, "1.1.0 shows as 110");
} // namespace

void Vst2HostAnswers::install (AEffect& effect) noexcept
{
    frameworkDispatcher.store (effect.dispatcher, std::memory_order_relaxed);
    effect.dispatcher = dispatch;
    effect.version = decimalVersion (JucePlugin_VersionCode);
}

VstIntPtr Vst2HostAnswers::canDo (const char* capability) noexcept
{
    if (capability == nullptr)
        return 0;

    for (const auto& known : capabilities)
        if (std::strcmp (capability, known.name) == 0)
            return known.answer;

    return 0;
}

bool Vst2HostAnswers::isSupportedChannelCount (int numInputs, int numOutputs) noexcept
{
    for (const auto& counts : supportedChannelCounts)
        if (counts[0] == numInputs && counts[1] == numOutputs)
            return true;

    return false;
}

bool Vst2HostAnswers::needsPointer (VstInt32 opcode) noexcept
{
    // The framework writes through these pointers without looking; a host that passes none
    // gets a refusal instead of a crash.
    switch (opcode)
    {
        case effEditGetRect:
        case effEditOpen:
        case effGetChunk:
        case effProcessEvents:
        case effString2Parameter:
        case effGetInputProperties:
        case effGetOutputProperties:
        case effGetSpeakerArrangement:
            return true;
        default:
            return false;
    }
}

VstIntPtr Vst2HostAnswers::setSpeakerArrangement (AEffect* effect, VstIntPtr value, void* ptr, float opt)
{
    const auto* inputs = reinterpret_cast<const VstSpeakerArrangement*> (value);
    const auto* outputs = static_cast<const VstSpeakerArrangement*> (ptr);

    if (inputs == nullptr || outputs == nullptr || !isSupportedChannelCount (inputs->numChannels, outputs->numChannels))
        return 0;

    // The framework sets the processor's buses to the request.
    return frameworkDispatcher.load (std::memory_order_relaxed) (effect, effSetSpeakerArrangement, 0, value, ptr, opt);
}

VstIntPtr VSTCALLBACK Vst2HostAnswers::dispatch (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
        case effCanDo:
            return canDo (static_cast<const char*> (ptr));
        case effGetVendorVersion:
            return decimalVersion (JucePlugin_VersionCode);
        case effSetSpeakerArrangement:
            return setSpeakerArrangement (effect, value, ptr, opt);
        case effGetSpeakerArrangement:
            if (value == 0)
                return 0;
            break;
        default:
            break;
    }

    if (ptr == nullptr && needsPointer (opcode))
        return 0;

    return frameworkDispatcher.load (std::memory_order_relaxed) (effect, opcode, index, value, ptr, opt);
}

} // namespace corvane
