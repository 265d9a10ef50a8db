// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AaxInterface.h"
#include "AaxModule.h"

#include <atomic>

namespace corvane::aax
{

/** Reference counting and QueryInterface for an object with one interface beside IACFUnknown.

    Objects start with the one reference their creator hands to the host and delete themselves
    on the last Release. The module counts them, so that ACFCanUnloadNow can answer.
*/
template<typename Interface>
class AaxObject : public Interface
{
public:
    Result CORVANE_AAX_CALL QueryInterface (const Uid& requested, void** object) override
    {
        if (object == nullptr)
            return resultNullPointer;

        if (requested == IACFUnknown::interfaceId || requested == Interface::interfaceId)
        {
            *object = static_cast<Interface*> (this);
            AddRef();
            return resultOk;
        }

        *object = nullptr;
        return resultNoInterface;
    }

    std::uint32_t CORVANE_AAX_CALL AddRef() override
    {
        return references.fetch_add (1, std::memory_order_relaxed) + 1;
    }

    std::uint32_t CORVANE_AAX_CALL Release() override
    {
        // Acquire-release, not relaxed: whichever thread drops the last reference must see
        // everything the others did to the object before it deletes it.
        const auto remaining = references.fetch_sub (1, std::memory_order_acq_rel) - 1;

        if (remaining == 0)
            delete this;

        return remaining;
    }

protected:
    AaxObject() noexcept { AaxModule::objectCreated(); }
    virtual ~AaxObject() { AaxModule::objectDestroyed(); }

    AaxObject (const AaxObject&) = delete;
    AaxObject& operator= (const AaxObject&) = delete;

private:
    std::atomic<std::uint32_t> references { 1 };
};

} // namespace corvane::aax
