// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AaxObject.h"

namespace corvane::aax
{

/** Makes effect instances for the host; handed out by ACFGetClassFactory. */
class AaxInstanceFactory final : public AaxObject<IInstanceFactory>
{
public:
    /** The class of Corvane's effect instances. */
    static constexpr Uid effectClassId { 0xb41d32cf, 0x34dd, 0x4fbb, { 0xa4, 0xfd, 0x8f, 0xec, 0xe5, 0x09, 0x76, 0x34 } };

    Result CORVANE_AAX_CALL CreateInstance (IACFUnknown* outer, const Uid& interfaceId, void** object) override;
};

} // namespace corvane::aax
