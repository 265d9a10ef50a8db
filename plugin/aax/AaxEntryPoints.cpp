// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The seven functions an AAX host looks up in the library. On Windows the module definition
// file exports them; elsewhere a version script keeps them the module's only exports.

#include "AaxComponentDescription.h"
#include "AaxEffectDescription.h"
#include "AaxInstanceFactory.h"

#if defined(_WIN32)
    #define CORVANE_AAX_ENTRY extern "C"
#else
    #define CORVANE_AAX_ENTRY extern "C" __attribute__ ((visibility ("default")))
#endif

using namespace corvane::aax;

// These declarations carry the C linkage, visibility and calling convention. The definitions below
// inherit them, which is why they repeat none of it.
CORVANE_AAX_ENTRY Result CORVANE_AAX_CALL ACFRegisterPlugin (IACFUnknown* host, IACFUnknown** effectDescription);
CORVANE_AAX_ENTRY Result CORVANE_AAX_CALL ACFRegisterComponent (IACFUnknown* host, std::uint32_t index, IACFUnknown** componentDescription);
CORVANE_AAX_ENTRY Result CORVANE_AAX_CALL ACFGetClassFactory (IACFUnknown* host, const Uid& classId, const Uid& interfaceId, void** factory);
CORVANE_AAX_ENTRY Result CORVANE_AAX_CALL ACFCanUnloadNow (IACFUnknown* host);
CORVANE_AAX_ENTRY Result CORVANE_AAX_CALL ACFStartup (IACFUnknown* host);
CORVANE_AAX_ENTRY Result CORVANE_AAX_CALL ACFShutdown (IACFUnknown* host);
CORVANE_AAX_ENTRY Result CORVANE_AAX_CALL ACFGetSDKVersion (std::uint64_t* version);

// The new object's first reference belongs to the host, which releases it. No startup is needed to
// read descriptions; only making an instance asks for that.
Result ACFRegisterPlugin (IACFUnknown*, IACFUnknown** effectDescription)
{
    if (effectDescription == nullptr)
        return resultNullPointer;

    *effectDescription = new AaxEffectDescription();
    return resultOk;
}

Result ACFRegisterComponent (IACFUnknown*, std::uint32_t index, IACFUnknown** componentDescription)
{
    if (componentDescription == nullptr)
        return resultNullPointer;

    *componentDescription = nullptr;

    // The output is cleared before this test, so a host that walks the indices until one is
    // refused is left with null, not a stale pointer.
    if (index >= (std::uint32_t) AaxComponentDescription::numComponents)
        return resultInvalidArgument;

    *componentDescription = new AaxComponentDescription ((int) index);
    return resultOk;
}

Result ACFGetClassFactory (IACFUnknown*, const Uid& classId, const Uid& interfaceId, void** factory)
{
    if (factory == nullptr)
        return resultNullPointer;

    *factory = nullptr;

    // There is one class to offer, the ID that GetInstanceClass reports.
    if (classId != AaxInstanceFactory::effectClassId)
        return resultClassNotAvailable;

    auto* created = new AaxInstanceFactory();
    const auto result = created->QueryInterface (interfaceId, factory);
    // Drops the reference held by this function. If QueryInterface succeeded, the host's own
    // reference keeps the factory alive; if it refused the interface, this destroys the factory
    // and nothing leaks.
    created->Release();
    return result;
}

Result ACFCanUnloadNow (IACFUnknown*)
{
    // Both answers count as success, since resultFalse is 1. A caller that only looks for negative
    // results would miss the no.
    return AaxModule::canUnload() ? resultOk : resultFalse;
}

Result ACFStartup (IACFUnknown*)
{
    return AaxModule::startup();
}

Result ACFShutdown (IACFUnknown*)
{
    return AaxModule::shutdown();
}

// The major version sits in the upper half, so the present value reads as major 1 with a lower
// half of 0.
Result ACFGetSDKVersion (std::uint64_t* version)
{
    if (version == nullptr)
        return resultNullPointer;

    *version = interfaceVersion;
    return resultOk;
}
