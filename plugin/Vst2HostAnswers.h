// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace corvane::vst2
{
#include <pluginterfaces/vst2.x/aeffectx.h>
} // namespace corvane::vst2

namespace corvane
{

/** The answers a VST 2 host gets from Corvane where they differ from the framework's.

    The framework's VST 2 wrapper reports the version code as a plain number (65792 for 1.1.0),
    says yes to capabilities Corvane does not promise, and takes a speaker arrangement that
    names only one side. Rather than patch the framework, the entry point puts this dispatcher
    in front of the wrapper's: it answers the version and the capability queries itself, lets
    through only speaker arrangements with the channel counts of our two configurations,
    refuses requests that lack the pointer they need, and hands everything else to the wrapper
    unchanged.
*/
class Vst2HostAnswers
{
public:
    /** Puts our dispatcher in front of the framework's and corrects AEffect::version. */
    static void install (vst2::AEffect& effect) noexcept;

    /** The version as VST 2 hosts show it: the code's four bytes, from the most significant,
        weighted 1000, 100, 10 and 1 (0x10100 gives 110). */
    static constexpr vst2::VstInt32 decimalVersion (unsigned int versionCode) noexcept
    {
        return (vst2::VstInt32) (((versionCode >> 24) & 0xff) * 1000 + ((versionCode >> 16) & 0xff) * 100 + ((versionCode >> 8) & 0xff) * 10 + (versionCode & 0xff));
    }

    /** 1 yes, -1 no, 0 for any capability we do not know (or a null text). */
    static vst2::VstIntPtr canDo (const char* capability) noexcept;

    /** True for the input/output channel counts of our configurations: 1 -> 4 and 2 -> 4. */
    static bool isSupportedChannelCount (int numInputs, int numOutputs) noexcept;

private:
    static vst2::VstIntPtr VSTCALLBACK dispatch (vst2::AEffect* effect, vst2::VstInt32 opcode, vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr, float opt);

    static vst2::VstIntPtr setSpeakerArrangement (vst2::AEffect* effect, vst2::VstIntPtr value, void* ptr, float opt);
    static bool needsPointer (vst2::VstInt32 opcode) noexcept;
};

} // namespace corvane
