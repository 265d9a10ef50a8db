// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AaxObject.h"

namespace corvane::aax
{

/** One channel configuration of the effect, in the order of the build's channel table. */
class AaxComponentDescription final : public AaxObject<IComponentDescription>
{
public:
    static const int numComponents;

    /** The channel counts of a component; index must be below numComponents. */
    static int numInputs (int index) noexcept;
    static int numOutputs (int index) noexcept;

    explicit AaxComponentDescription (int componentIndex) noexcept;

    Result CORVANE_AAX_CALL GetText (ComponentField field, char* text, std::int32_t capacity) override;
    Result CORVANE_AAX_CALL GetNumber (ComponentField field, std::uint32_t* value) override;

private:
    const int index;
};

} // namespace corvane::aax
