// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../encoder/RelaxedAtomic.h"

namespace corvane
{

/** A per-instance setting that the host saves with the project but that is no parameter (the
    colour, the presence in the scene).

    Storing a different value tells the owner, which tells the host that the project changed,
    whichever component made the change. Reading and writing are relaxed atomics, as for every
    value that crosses threads.
*/
template<typename T, typename Owner>
class HostSetting
{
public:
    HostSetting (Owner& ownerToTell, T initial) noexcept
        : owner (ownerToTell)
        , value (initial)
    {
    }

    HostSetting (const HostSetting&) = delete;
    HostSetting& operator= (const HostSetting&) = delete;

    T load() const noexcept { return value.load(); }
    operator T() const noexcept { return load(); }

    HostSetting& operator= (T newValue) noexcept
    {
        if (value.exchange (newValue) != newValue)
            owner.nonParameterStateChanged();

        return *this;
    }

private:
    Owner& owner;
    RelaxedAtomic<T> value;
};

} // namespace corvane
