// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AaxInstanceFactory.h"

#include "AaxEffectInstance.h"

namespace corvane::aax
{

Result AaxInstanceFactory::CreateInstance (IACFUnknown* outer, const Uid& interfaceId, void** object)
{
    if (object == nullptr)
        return resultNullPointer;

    *object = nullptr;

    if (outer != nullptr)
        return resultNoAggregation;

    // The processor is built on the framework, which ACFStartup starts.
    if (!AaxModule::isStarted())
        return resultUnexpected;

    auto* instance = new AaxEffectInstance();
    const auto result = instance->QueryInterface (interfaceId, object);
    instance->Release();
    return result;
}

} // namespace corvane::aax
